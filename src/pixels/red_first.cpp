/*
 * Delivers rows with red and blue exchanged: 24-bit rows and 32-bit rows flagged transparent are
 * swapped straight from the raster, other formats pass through a blue-first buffer first.
 */
#include "pixels/red_first.h"

namespace fv {

namespace {

template <int channels>
void swap_pixels(const std::uint8_t* in, std::uint8_t* out, std::size_t pixels) noexcept
{
    for (std::size_t x = 0; x < pixels; ++x, in += channels, out += channels) {
        // Both outer samples are read before either is written, so the swap also works in place.
        const std::uint8_t first = in[0], last = in[2];
        out[0] = last;
        out[1] = in[1];
        out[2] = first;
        if constexpr (channels == 4)
            out[3] = in[3];
    }
}

}  // namespace

void swap_red_blue(const std::uint8_t* in, std::uint8_t* out, std::size_t pixels, int channels) noexcept
{
    if (channels == 4)
        swap_pixels<4>(in, out, pixels);
    else
        swap_pixels<3>(in, out, pixels);
}

RedFirstRows::RedFirstRows(const TBitmap& raster)
    : raster_(raster), alpha_(raster.pixel_format() == PixelFormat::bits32 && raster.transparent())
{
    // A 32-bit raster without the transparent flag lands here too, so its fourth byte is dropped.
    if (!alpha_ && raster.pixel_format() != PixelFormat::bits24)
        bgr_.resize(static_cast<std::size_t>(raster.width()) * 3);
}

void RedFirstRows::copy(std::int32_t y, std::uint8_t* out)
{
    const std::uint8_t* row = raster_.row(y);
    if (!bgr_.empty()) {
        raster_.read_row_bgr(y, bgr_.data());
        row = bgr_.data();
    }
    swap_red_blue(row, out, static_cast<std::size_t>(raster_.width()), channels());
}

}  // namespace fv
