// Feeds arbitrary bytes to the GIF reader and renders the first frame; any
// crash, hang, leak or sanitizer report is a bug.
#include "gif/gif_image.h"
#include "platform/errors.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Small rasters keep the fuzzer inside its memory limit; the checks that
    // guard larger ones are the same.
    fv::PixelLimit budget(1 << 20);
    // The last byte picks web-palette mode, so the ditherer is reached too.
    fv::TGIFImage image(size > 0 && (data[size - 1] & 1) != 0);
    const fv::TBitmap* raster = nullptr;
    try {
        image.LoadFromBytes({data, size}, budget);
        raster = image.ImageRaster(budget);
    } catch (const fv::Error&) {
        return 0;
    }
    if (raster == nullptr)
        return 0;
    // Touch every pixel so reads of bytes nobody set show up.
    std::vector<std::uint8_t> bgr(static_cast<std::size_t>(raster->width()) * 3);
    unsigned sum = 0;
    for (std::int32_t y = 0; y < raster->height() && raster->width() > 0; ++y) {
        raster->read_row_bgr(y, bgr.data());
        for (std::uint8_t b : bgr)
            sum += b;
    }
    volatile unsigned sink = sum;
    (void)sink;
    return 0;
}
