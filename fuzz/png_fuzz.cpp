// Decodes arbitrary bytes the way the resize run decodes a ".png" file: the
// header first, then every row, laid over the background.
#include "engine/file_job.h"
#include "platform/errors.h"
#include "png/png_codec.h"

#include <cstddef>
#include <cstdint>

namespace {

// Larger pictures are legitimate, but a few header bytes can claim far more;
// the run refuses them by its pixel limit before reading, and so does this.
constexpr std::int64_t max_pixels = 64'000'000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fv::PngCodec codec;
    try {
        const auto reader = codec.open({data, size}, fv::DecodeLimits{max_pixels});
        const fv::ImageHeader& header = reader->header();
        if (std::int64_t{header.width} * header.height > max_pixels)
            return 0;
        const fv::TBitmap picture = fv::whole_picture(*reader);
        if (picture.width() != header.width || picture.height() != header.height)
            __builtin_trap();
    } catch (const fv::Error&) {
        // A clear refusal is the expected outcome for most inputs.
    }
    return 0;
}
