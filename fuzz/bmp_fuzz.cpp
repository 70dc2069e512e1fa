// Feeds arbitrary bytes to the BMP codec; any crash, leak or sanitizer report is a bug.
#include "engine/bmp.h"
#include "engine/file_job.h"
#include "platform/errors.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Small rasters keep the fuzzer inside its memory limit; the checks that
    // guard larger ones are the same.
    constexpr std::int64_t max_pixels = std::int64_t{1} << 20;
    const fv::BmpCodec codec;
    fv::TBitmap raster;
    try {
        const auto reader = codec.open({data, size}, {});
        if (std::int64_t{reader->header().width} * reader->header().height > max_pixels)
            return 0;
        raster = fv::whole_picture(*reader);
    } catch (const fv::Error&) {
        return 0;
    }
    // Touch every pixel so reads of bytes the decoder never set show up.
    unsigned sum = 0;
    for (std::int32_t y = 0; y < raster.height(); ++y) {
        const std::uint8_t* row = raster.row(y);
        for (std::size_t i = 0; i < static_cast<std::size_t>(raster.width()) * 3; ++i)
            sum += row[i];
    }
    volatile unsigned sink = sum;
    (void)sink;
    return 0;
}
