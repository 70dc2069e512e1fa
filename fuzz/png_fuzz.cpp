// Decodes arbitrary bytes the way the resize run decodes a ".png" file: the
// header first, then every row, laid over the background; an APNG's frames
// one by one, small ones written again.
#include "animation_fuzz.h"
#include "codec_fuzz.h"
#include "png/png_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const fv::PngCodec codec;
    fv::fuzz::decode_and_encode(codec, {data, size});
    try {
        const auto reader = codec.open({data, size}, fv::DecodeLimits{std::int64_t{64} << 20});
        fv::fuzz::decode_frames(codec, *reader, {.encoded_pixels = std::int64_t{1} << 12});
    } catch (const fv::Error&) {
    }
    return 0;
}
