/*
 * Receives picture rows one at a time and either blends their alpha away or stores them. Both
 * classes let the producer write straight into the buffer next_row gives, then call add_row.
 */
#include "engine/row_sinks.h"

#include <cstring>

namespace fv {

BackgroundBlend::BackgroundBlend(std::int32_t width, Rgb background, RowSink& next)
    : row_(static_cast<std::size_t>(width) * 4), background_(background), next_(next)
{
}

void BackgroundBlend::add_row(const std::uint8_t* row) noexcept
{
    // The buffer holds four bytes per pixel, so its size gives the width back.
    const std::size_t width = row_.size() / 4;
    std::uint8_t* out = next_.next_row();
    const unsigned back_blue = background_.blue, back_green = background_.green, back_red = background_.red;
    for (std::size_t x = 0; x < width; ++x, row += 4, out += 3) {
        const unsigned a = 255u - row[3];
        // With alpha 55, a is 200: background 200 and sample 100 give (40000 + 5500) / 255 = 178.
        out[0] = static_cast<std::uint8_t>((a * back_blue + (255 - a) * row[0]) / 255);
        out[1] = static_cast<std::uint8_t>((a * back_green + (255 - a) * row[1]) / 255);
        out[2] = static_cast<std::uint8_t>((a * back_red + (255 - a) * row[2]) / 255);
    }
    next_.add_row(out - 3 * width);
}

RasterRows::RasterRows(std::int32_t width, std::int32_t height) { raster_.allocate(PixelFormat::bits24, width, height); }

std::uint8_t* RasterRows::next_row() noexcept { return raster_.row(rows_added_); }

void RasterRows::add_row(const std::uint8_t* row) noexcept
{
    // A row written through next_row is already in place; memcpy must not get overlapping ranges.
    std::uint8_t* out = raster_.row(rows_added_++);
    if (row != out)
        std::memcpy(out, row, static_cast<std::size_t>(raster_.width()) * 3);
}

}  // namespace fv
