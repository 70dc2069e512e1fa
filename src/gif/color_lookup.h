// Mapping a colour onto a palette index.
#pragma once

#include <array>
#include <cstdint>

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

}  // namespace fv
