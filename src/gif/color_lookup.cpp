/*
 * Finds the palette entry nearest to a colour without trying the whole palette each time. Lookup
 * first asks its cache by colour; on a miss it calls nearest, which picks the colour's grid cell
 * and has find_candidates fill that cell on first use. Both stores are changed from const methods,
 * and they stay valid because the palette copy is not changed after construction.
 */
#include "gif/color_lookup.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace fv {

namespace {

int squared(int v) { return v * v; }

}  // namespace

// The palette is copied, so the caller's may go away; entries past the 256th are ignored. The
// cells start as unknown and the cache slots as empty.
TPaletteColorLookup::TPaletteColorLookup(const TGIFPalette& palette)
    : TColorLookup(static_cast<int>(std::min<std::size_t>(palette.size(), 256))),
      cells_(cells),
      cache_(std::size_t{1} << cache_bits)
{
    std::copy_n(palette.begin(), colors(), palette_.begin());
}

// Every entry that comes as near to some colour of the cell as the entry
// whose farthest colour of the cell is nearest: the nearest entry of each
// colour of the cell is among them.
void TPaletteColorLookup::find_candidates(std::size_t index) const noexcept
{
    constexpr int side = 1 << grid_bits, width = 256 / side;
    const int cell = static_cast<int>(index);
    // The index packs five bits per component, red highest. Colour (200, 100, 50) falls in 25, 12,
    // 6, index 25990, whose lowest corner is (200, 96, 48).
    const int low[3] = {(cell >> (2 * grid_bits)) * width, (cell >> grid_bits & (side - 1)) * width, (cell & (side - 1)) * width};
    // In a cell whose red runs from 200 to 207, an entry with red 210 is at most 10 away and at
    // least 3. A value inside the range gives 0 for nearest_in.
    const auto farthest = [&](int value, int c) { return std::max(std::abs(value - low[c]), std::abs(value - low[c] - width + 1)); };
    const auto nearest_in = [&](int value, int c) { return value - std::clamp(value, low[c], low[c] + width - 1); };
    int bound = std::numeric_limits<int>::max();
    for (int i = 0; i < colors(); ++i) {
        const GifColour e = palette_[static_cast<std::size_t>(i)];
        bound = std::min(bound, squared(farthest(e.red, 0)) + squared(farthest(e.green, 1)) + squared(farthest(e.blue, 2)));
    }
    Cell& found = cells_[index];
    std::size_t count = 0;
    for (int i = 0; i < colors(); ++i) {
        const GifColour e = palette_[static_cast<std::size_t>(i)];
        // Entries exactly at the bound are kept, so a tie is settled in nearest just as a search
        // of the whole palette would settle it.
        if (squared(nearest_in(e.red, 0)) + squared(nearest_in(e.green, 1)) + squared(nearest_in(e.blue, 2)) > bound)
            continue;
        // The candidates stored so far are then ignored, because nearest tries the whole palette
        // for such a cell.
        if (count == std::size(found.candidates)) {
            found.count = too_many;
            return;
        }
        found.candidates[count++] = static_cast<std::uint8_t>(i);
    }
    // At most 31, so it cannot be mistaken for too_many or unknown.
    found.count = static_cast<std::uint8_t>(count);
}

// The components must be 0 to 255, or the cell index leaves the grid.
std::uint8_t TPaletteColorLookup::nearest(int red, int green, int blue) const noexcept
{
    constexpr int shift = 8 - grid_bits;
    const auto index = static_cast<std::size_t>(((red >> shift) << (2 * grid_bits)) | ((green >> shift) << grid_bits) | (blue >> shift));
    if (cells_[index].count == unknown)
        find_candidates(index);
    const Cell& cell = cells_[index];
    int best = std::numeric_limits<int>::max();
    std::uint8_t best_index = 0;
    const auto consider = [&](int i) {
        const GifColour e = palette_[static_cast<std::size_t>(i)];
        const int d = squared(e.red - red) + squared(e.green - green) + squared(e.blue - blue);
        // Both loops run through rising indexes, so with the strict comparison the lowest of
        // equally near entries wins. With no entries the result is 0.
        if (d < best) {
            best = d;
            best_index = static_cast<std::uint8_t>(i);
        }
    };
    if (cell.count == too_many)
        for (int i = 0; i < colors(); ++i)
            consider(i);
    else
        for (int k = 0; k < cell.count; ++k)
            consider(cell.candidates[k]);
    return best_index;
}

}  // namespace fv
