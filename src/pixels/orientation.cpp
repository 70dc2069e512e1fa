#include "pixels/orientation.h"

#include <algorithm>
#include <cstring>

namespace fv {

namespace {

// Each output pixel (x, y) comes from the source at (u, v): (u, v) = (y, x)
// when transposed, else (x, y); then u and v are mirrored as flagged.
struct Mapping {
    bool transpose;
    bool flip_u;
    bool flip_v;
};

constexpr Mapping mappings[9] = {
    {false, false, false},  // not an orientation
    {false, false, false}, {false, true, false}, {false, true, true},  {false, false, true},
    {true, false, false},  {true, false, true},  {true, true, true},   {true, true, false},
};

// Square tiles keep the reads of a quarter turn within a few cache lines.
constexpr std::int32_t tile = 64;

template <std::size_t Bytes>
void copy_mapped(const TBitmap& source, TBitmap& target, Mapping m)
{
    const std::int32_t sw = source.width(), sh = source.height();
    const std::int32_t tw = target.width(), th = target.height();
    // Padding stays zero, so files written from the raster are reproducible.
    const std::size_t used = static_cast<std::size_t>(tw) * Bytes;
    for (std::int32_t y = 0; y < th; ++y)
        std::memset(target.row(y) + used, 0, target.stride() - used);
    for (std::int32_t y0 = 0; y0 < th; y0 += tile) {
        for (std::int32_t x0 = 0; x0 < tw; x0 += tile) {
            const std::int32_t y1 = std::min(y0 + tile, th), x1 = std::min(x0 + tile, tw);
            for (std::int32_t y = y0; y < y1; ++y) {
                std::uint8_t* out = target.row(y) + static_cast<std::size_t>(x0) * Bytes;
                for (std::int32_t x = x0; x < x1; ++x, out += Bytes) {
                    std::int32_t u = m.transpose ? y : x, v = m.transpose ? x : y;
                    if (m.flip_u)
                        u = sw - 1 - u;
                    if (m.flip_v)
                        v = sh - 1 - v;
                    std::memcpy(out, source.row(v) + static_cast<std::size_t>(u) * Bytes, Bytes);
                }
            }
        }
    }
}

}  // namespace

bool swaps_sides(int orientation) { return orientation >= 5 && orientation <= 8; }

TBitmap upright(const TBitmap& raster, int orientation)
{
    if (orientation < 2 || orientation > 8 || raster.empty())
        return raster.clone();
    TBitmap colour;
    const TBitmap* shown = &raster;
    if (bits_per_pixel(raster.pixel_format()) < 8) {
        colour = raster.in_format(PixelFormat::bits24);
        shown = &colour;
    }
    const TBitmap& source = *shown;
    const Mapping m = mappings[orientation];
    TBitmap target;
    target.allocate(source.pixel_format(), m.transpose ? source.height() : source.width(),
                    m.transpose ? source.width() : source.height());
    target.set_colour_table(source.colour_table());
    target.set_bit_masks(source.bit_masks());
    target.set_transparent(source.transparent());
    switch (bits_per_pixel(source.pixel_format()) / 8) {
    case 1: copy_mapped<1>(source, target, m); break;
    case 2: copy_mapped<2>(source, target, m); break;
    case 3: copy_mapped<3>(source, target, m); break;
    default: copy_mapped<4>(source, target, m); break;
    }
    return target;
}

}  // namespace fv
