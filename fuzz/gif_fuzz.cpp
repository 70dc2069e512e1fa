// Feeds arbitrary bytes to the GIF codec's reader and renders the first
// frame as the run would; any crash, hang, leak or sanitizer report is a bug.
#include "engine/file_job.h"
#include "gif/gif_codec.h"
#include "platform/errors.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Larger pictures are legitimate, but a few header bytes can claim 65535 x
// 65535; they are skipped here only to keep within the fuzzer's memory and
// time limits (tens of megapixels take seconds under the sanitizers).
constexpr std::int64_t max_pixels = std::int64_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The last byte picks web-palette mode, so the ditherer is reached too.
    static const fv::GifCodec true_colour(fv::CodecContext{24});
    static const fv::GifCodec palette_display(fv::CodecContext{8});
    const fv::GifCodec& codec = size > 0 && (data[size - 1] & 1) != 0 ? palette_display : true_colour;
    fv::TBitmap picture;
    try {
        const auto reader = codec.open({data, size}, fv::DecodeLimits{max_pixels});
        const fv::ImageHeader& header = reader->header();
        if (std::int64_t{header.width} * header.height > max_pixels)
            return 0;
        picture = fv::whole_picture(*reader);
    } catch (const fv::Error&) {
        return 0;
    }
    // Touch every pixel so reads of bytes nobody set show up.
    unsigned sum = 0;
    for (std::int32_t y = 0; y < picture.height(); ++y) {
        const std::uint8_t* row = picture.row(y);
        for (std::size_t i = 0; i < 3 * static_cast<std::size_t>(picture.width()); ++i)
            sum += row[i];
    }
    volatile unsigned sink = sum;
    (void)sink;
    return 0;
}
