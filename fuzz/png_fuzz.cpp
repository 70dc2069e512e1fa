// Decodes arbitrary bytes the way the resize run decodes a ".png" file: the
// header first, then every row, laid over the background.
#include "codec_fuzz.h"
#include "png/png_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const fv::PngCodec codec;
    fv::fuzz::decode_and_encode(codec, {data, size});
    return 0;
}
