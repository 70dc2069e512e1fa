// Arbitrary bytes through the WebP codec: header, the whole picture, and a
// re-encode of small pictures with whatever metadata the file brought; an
// animation's frames one by one, small ones written again.
#include "codec_fuzz.h"
#include "webp/webp_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const fv::WebpCodec codec;
    fv::fuzz::decode_and_encode(codec, {data, size}, {.encoded_pixels = std::int64_t{1} << 16});
    return 0;
}
