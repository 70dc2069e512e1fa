// Arbitrary bytes through the HEIF reader: open, then the whole picture when
// its header allows.
#include "codec_fuzz.h"
#include "heif/heif_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const fv::HeifCodec codec(fv::HeifCompression::hevc);
    fv::fuzz::decode_and_encode(codec, {data, size});
    return 0;
}
