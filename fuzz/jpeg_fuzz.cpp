// Arbitrary bytes through the run's JPEG codec: header, rows at one of the
// shrinks, and a re-encode of whatever picture came out with its metadata.
#include "jpeg/jpeg_codec.h"
#include "jpeg/jpeg_image.h"
#include "metadata/exif.h"
#include "metadata/photo_metadata.h"
#include "pixels/row_sinks.h"
#include "run/file_job.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Larger pictures are legitimate, but a few header bytes can claim 65500 x
// 65500; they are skipped here only to keep within the fuzzer's memory limit.
constexpr std::int64_t max_pixels = std::int64_t{1} << 20;

void through_the_codec(std::span<const std::uint8_t> file, int display_bits, int shrink)
{
    const fv::JpegCodec codec(fv::CodecContext{display_bits});
    const auto reader = codec.open(file, {});
    const fv::ImageHeader& header = reader->header();
    if (std::int64_t{header.width} * header.height > max_pixels)
        return;
    const std::int32_t width = fv::shrunk_side(header.width, shrink);
    const std::int32_t height = fv::shrunk_side(header.height, shrink);
    fv::RasterRows rows(width, height);
    reader->read(shrink, rows);
    const fv::TBitmap raster = rows.take();
    // The metadata goes the way --keep-metadata sends it, EXIF rewrite included.
    fv::ByteSink sink;
    codec.encode(raster, header.carried,
                 {fv::metadata_for_result(header.metadata, fv::MetadataPolicy::all, width, height, fv::orientation_of(header))},
                 sink);
}

// Multi-scan files shown scan by scan, only the image model does that.
void through_the_model(std::span<const std::uint8_t> file)
{
    fv::JpegSettings settings;
    settings.progressive_display = true;
    fv::TJPEGImage image(settings);
    image.load_from_bytes(std::vector<std::uint8_t>(file.begin(), file.end()));
    if (std::int64_t{image.width()} * image.height() > max_pixels)
        return;
    fv::TBitmap raster;
    image.assign_to(raster);
    image.assign(raster);
    image.save_to_bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // libjpeg ignores whatever follows the end of the image, so the last
    // byte can pick the road without changing the picture much.
    const std::span<const std::uint8_t> file(data, size);
    try {
        switch (size == 0 ? 0 : data[size - 1] % 4) {
        case 1: through_the_codec(file, 8, 1); break;
        case 2: through_the_model(file); break;
        case 3: through_the_codec(file, 8, 2 << (data[size - 1] / 4 % 3)); break;
        default: through_the_codec(file, 24, 1); break;
        }
    } catch (const fv::Error&) {
        // A clear error is the right answer to a bad file.
    }
    return 0;
}
