// Feeds arbitrary bytes to the GIF codec's reader and renders the first
// frame as the run would.
#include "codec_fuzz.h"
#include "gif/gif_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The last byte picks web-palette mode, so the ditherer is reached too.
    static const fv::GifCodec true_colour(fv::CodecContext{24});
    static const fv::GifCodec palette_display(fv::CodecContext{8});
    const fv::GifCodec& codec = size > 0 && (data[size - 1] & 1) != 0 ? palette_display : true_colour;
    // Tens of megapixels take seconds under the sanitizers; 65535 x 65535 is
    // a header away.
    fv::fuzz::decode_and_encode(codec, {data, size}, {.decoded_pixels = std::int64_t{1} << 20});
    return 0;
}
