// Arbitrary bytes through the JPEG image object: header parse, decode with
// one of its settings, and a re-encode of whatever picture came out.
#include "engine/photo_metadata.h"
#include "jpeg/jpeg_image.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Larger pictures are legitimate, but a few header bytes can claim 65500 x
// 65500; they are skipped here only to keep within the fuzzer's memory limit.
constexpr std::int64_t max_pixels = std::int64_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // libjpeg ignores whatever follows the end of the image, so the last
    // byte can pick the settings without changing the picture much.
    fv::JpegSettings settings;
    switch (size == 0 ? 0 : data[size - 1] % 4) {
    case 1:
        settings.pixel_format = fv::JpegPixelFormat::bits8;
        break;
    case 2:
        settings.progressive_display = true;
        break;
    case 3:
        settings.scale = fv::JpegScale::half;
        settings.performance = fv::JpegPerformance::best_speed;
        settings.pixel_format = fv::JpegPixelFormat::bits8;
        break;
    default:
        break;
    }

    fv::TJPEGImage image(settings);
    try {
        image.load_from_bytes(std::vector<std::uint8_t>(data, data + size));
        if (std::int64_t{image.width()} * image.height() > max_pixels)
            return 0;
        fv::TBitmap raster;
        image.assign_to(raster);
        // The metadata goes the way --keep-metadata sends it, EXIF rewrite included.
        const fv::PhotoMetadata metadata = image.metadata();
        image.assign(raster);
        fv::RunSettings keep;
        keep.keep_metadata = true;
        image.set_metadata(fv::metadata_for_result(metadata, keep, raster.width(), raster.height()));
        image.save_to_bytes();
    } catch (const fv::Error&) {
        // A clear error is the right answer to a bad file.
    }
    return 0;
}
