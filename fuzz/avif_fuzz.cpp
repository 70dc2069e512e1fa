// Arbitrary bytes through the AVIF codec: sequences through libavif frame by
// frame, anything else through libheif as a still picture.
#include "avif/avif_codec.h"
#include "codec_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const fv::AvifCodec codec;
    fv::fuzz::decode_and_encode(codec, {data, size});
    return 0;
}
