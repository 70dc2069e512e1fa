// How rows of pixels travel from a reader to whatever takes them.
#pragma once

#include <cstdint>

namespace fv {

// The samples of a row a reader delivers, 8 bits each.
enum class RowLayout : std::uint8_t {
    bgr = 3,   // blue, green, red
    bgra = 4,  // blue, green, red, alpha (255 opaque)
};

constexpr int channels(RowLayout layout) { return static_cast<int>(layout); }

// Where a reader puts its rows, top first. Both calls are made from inside
// decoding libraries' guarded frames, so they never throw.
class RowSink {
public:
    virtual ~RowSink() = default;
    // Room for the next row: width × channels bytes.
    virtual std::uint8_t* next_row() noexcept = 0;
    // The next row is complete: at next_row(), or at a row of the reader's own
    // that stays as it is until read() returns.
    virtual void add_row(const std::uint8_t* row) noexcept = 0;
};

// One colour, for a background the file names.
struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

}  // namespace fv
