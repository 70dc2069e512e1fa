// Mapping a colour onto a palette index.
#pragma once

#include "gif/color_map.h"

#include <array>
#include <cstdint>
#include <vector>

namespace fv {

namespace cube_detail {
// Cube level of each component value, times scale.
constexpr std::array<std::uint8_t, 256> make_levels(int scale)
{
    std::array<std::uint8_t, 256> table{};
    for (int k = 0; k < 256; ++k)
        table[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>((k + 3) / 51 * scale);
    return table;
}
inline constexpr std::array<std::uint8_t, 256> levels = make_levels(1);
inline constexpr std::array<std::uint8_t, 256> green_part = make_levels(6);
inline constexpr std::array<std::uint8_t, 256> red_part = make_levels(36);
}  // namespace cube_detail

class TColorLookup {
public:
    explicit TColorLookup(int colors) : colors_(colors) {}
    virtual ~TColorLookup() = default;
    int colors() const noexcept { return colors_; }
    // Returns the index and overwrites red, green and blue with its colour.
    virtual std::uint8_t Lookup(std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) const = 0;

private:
    int colors_;
};

// The cube palette by arithmetic: each component goes to level (k + 3) / 51.
class TNetscapeColorLookup final : public TColorLookup {
public:
    TNetscapeColorLookup() : TColorLookup(216) {}

    std::uint8_t Lookup(std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) const override
    {
        return lookup(red, green, blue);
    }

    // The same without the virtual call, for the per-pixel loops.
    static std::uint8_t lookup(std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) noexcept
    {
        using namespace cube_detail;
        const std::uint8_t r = levels[red], g = levels[green], b = levels[blue];
        red = static_cast<std::uint8_t>(51 * r);
        green = static_cast<std::uint8_t>(51 * g);
        blue = static_cast<std::uint8_t>(51 * b);
        return static_cast<std::uint8_t>(36 * r + 6 * g + b);
    }

    // Only the index, for callers that need no colour back.
    static std::uint8_t index(std::uint8_t red, std::uint8_t green, std::uint8_t blue) noexcept
    {
        using namespace cube_detail;
        return static_cast<std::uint8_t>(red_part[red] + green_part[green] + levels[blue]);
    }
};

// The nearest colour of any palette of up to 256 colours, by the squared
// distance. Answers are kept in a cache by colour, since neighbouring pixels
// repeat colours; the cache makes a lookup object unfit for sharing between
// threads.
class TPaletteColorLookup final : public TColorLookup {
public:
    explicit TPaletteColorLookup(const TGIFPalette& palette);

    std::uint8_t Lookup(std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) const override
    {
        const std::uint32_t key = (std::uint32_t{red} << 16) | (std::uint32_t{green} << 8) | blue;
        Slot& slot = cache_[(key * 0x9E3779B1u) >> (32 - cache_bits)];
        if (slot.key != key + 1) {
            slot.key = key + 1;
            slot.index = nearest(red, green, blue);
        }
        const GifColour c = palette_[slot.index];
        red = c.red;
        green = c.green;
        blue = c.blue;
        return slot.index;
    }

private:
    static constexpr int cache_bits = 16;
    struct Slot {
        std::uint32_t key = 0;  // colour + 1; 0 for none yet
        std::uint8_t index = 0;
    };
    // The search proper, among the entries that can be nearest to some
    // colour of the colour's cell in a grid of 32 × 32 × 32 cells. A cell's
    // candidates are found when a colour of it is first asked for.
    std::uint8_t nearest(int red, int green, int blue) const noexcept;

    static constexpr int grid_bits = 5;
    static constexpr int cells = 1 << (3 * grid_bits);
    static constexpr std::uint8_t unknown = 255;  // candidates not yet found
    static constexpr std::uint8_t too_many = 254;  // more than a cell holds: every entry is tried
    struct Cell {
        std::uint8_t count = unknown;
        std::uint8_t candidates[31];
    };
    void find_candidates(std::size_t cell) const noexcept;

    std::array<GifColour, 256> palette_{};
    mutable std::vector<Cell> cells_;
    mutable std::vector<Slot> cache_;
};

}  // namespace fv
