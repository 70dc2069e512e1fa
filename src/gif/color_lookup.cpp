#include "gif/color_lookup.h"

#include <algorithm>
#include <limits>

namespace fv {

TPaletteColorLookup::TPaletteColorLookup(const TGIFPalette& palette)
    : TColorLookup(static_cast<int>(std::min<std::size_t>(palette.size(), 256))), cache_(std::size_t{1} << cache_bits)
{
    for (int i = 0; i < colors(); ++i) {
        const GifColour c = palette[static_cast<std::size_t>(i)];
        palette_[static_cast<std::size_t>(i)] = c;
        by_green_.push_back({c.red, c.green, c.blue, static_cast<std::uint8_t>(i)});
    }
    std::stable_sort(by_green_.begin(), by_green_.end(), [](const Sorted& a, const Sorted& b) { return a.green < b.green; });
    std::size_t at = 0;
    for (int g = 0; g < 256; ++g) {
        while (at < by_green_.size() && by_green_[at].green < g)
            ++at;
        first_at_green_[static_cast<std::size_t>(g)] = static_cast<std::uint16_t>(at);
    }
}

std::uint8_t TPaletteColorLookup::nearest(int red, int green, int blue) const noexcept
{
    const auto n = static_cast<int>(by_green_.size());
    const int start = first_at_green_[static_cast<std::size_t>(green)];
    int best = std::numeric_limits<int>::max();
    int best_at = 0;
    const auto consider = [&](int at) {
        const Sorted& e = by_green_[static_cast<std::size_t>(at)];
        const int dg = e.green - green;
        if (dg * dg >= best)
            return false;
        const int dr = e.red - red, db = e.blue - blue;
        const int d = dr * dr + dg * dg + db * db;
        if (d < best) {
            best = d;
            best_at = at;
        }
        return true;
    };
    for (int at = start; at < n && consider(at); ++at) {
    }
    for (int at = start - 1; at >= 0 && consider(at); --at) {
    }
    return n == 0 ? 0 : by_green_[static_cast<std::size_t>(best_at)].index;
}

}  // namespace fv
