#include "pixels/row_sinks.h"

#include <cstring>
#include <utility>

namespace fv {

BackgroundBlend::BackgroundBlend(std::int32_t width, Rgb background, RowSink& next)
    : row_(static_cast<std::size_t>(width) * 4), background_(background), next_(next)
{
}

void lay_over_background(const std::uint8_t* in, std::uint8_t* out, std::size_t pixels, Rgb background,
                         ColourOrder order) noexcept
{
    const int blue = order == ColourOrder::blue_first ? 0 : 2, red = 2 - blue;
    const unsigned back_blue = background.blue, back_green = background.green, back_red = background.red;
    for (std::size_t x = 0; x < pixels; ++x, in += 4, out += 3) {
        // The background's share; the shares add up to 255, so no result passes 255. Division
        // rounds down: background 100, sample 0 and alpha 100 give 155 × 100 / 255 = 60.
        const unsigned a = 255u - in[3];
        out[0] = static_cast<std::uint8_t>((a * back_blue + (255 - a) * in[blue]) / 255);
        out[1] = static_cast<std::uint8_t>((a * back_green + (255 - a) * in[1]) / 255);
        out[2] = static_cast<std::uint8_t>((a * back_red + (255 - a) * in[red]) / 255);
    }
}

void BackgroundBlend::add_row(const std::uint8_t* row) noexcept
{
    std::uint8_t* out = next_.next_row();
    lay_over_background(row, out, row_.size() / 4, background_, ColourOrder::blue_first);
    next_.add_row(out);
}

RowFanOut::RowFanOut(std::size_t row_bytes, std::vector<RowSink*> sinks)
    : row_bytes_(row_bytes), sinks_(std::move(sinks))
{
}

void RowFanOut::add_row(const std::uint8_t* row) noexcept
{
    // A sink may keep a row until its reading ends: each gets one of its own.
    for (std::size_t k = 1; k < sinks_.size(); ++k) {
        std::uint8_t* copy = sinks_[k]->next_row();
        std::memcpy(copy, row, row_bytes_);
        sinks_[k]->add_row(copy);
    }
    sinks_.front()->add_row(row);
}

RasterRows::RasterRows(std::int32_t width, std::int32_t height, RowLayout layout)
{
    raster_.allocate(layout == RowLayout::bgra ? PixelFormat::bits32 : PixelFormat::bits24, width, height);
    raster_.set_transparent(layout == RowLayout::bgra);
}

std::uint8_t* RasterRows::next_row() noexcept { return raster_.row(rows_added_); }

void RasterRows::add_row(const std::uint8_t* row) noexcept
{
    std::uint8_t* out = raster_.row(rows_added_++);
    // A row built in the room from next_row() is already in place.
    if (row != out)
        std::memcpy(out, row, static_cast<std::size_t>(raster_.width()) * (bits_per_pixel(raster_.pixel_format()) / 8));
}

void add_raster_rows(const TBitmap& raster, RowSink& rows)
{
    const bool direct = raster.pixel_format() == PixelFormat::bits24;
    for (std::int32_t y = 0; y < raster.height(); ++y) {
        if (direct) {
            // The sink gets the raster's own row, so a sink that keeps the pointer needs the
            // raster to stay unchanged.
            rows.add_row(raster.row(y));
        } else {
            std::uint8_t* row = rows.next_row();
            raster.read_row_bgr(y, row);
            rows.add_row(row);
        }
    }
}

}  // namespace fv
