// The working raster: what every decoder fills and every encoder reads.
#pragma once

#include "platform/bytes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace fv {

enum class PixelFormat : std::uint8_t { bits1 = 1, bits4 = 4, bits8 = 8, bits16 = 16, bits24 = 24, bits32 = 32 };

constexpr int bits_per_pixel(PixelFormat format) { return static_cast<int>(format); }
constexpr bool is_indexed(PixelFormat format) { return bits_per_pixel(format) <= 8; }

// One colour-table entry, in the byte order BMP files store it.
struct ColourEntry {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    std::uint8_t reserved = 0;
    friend bool operator==(const ColourEntry&, const ColourEntry&) = default;
};

// Where red, green and blue sit in a 16- or 32-bit pixel.
struct BitMasks {
    std::uint32_t red = 0;
    std::uint32_t green = 0;
    std::uint32_t blue = 0;
    friend bool operator==(const BitMasks&, const BitMasks&) = default;
};
inline constexpr BitMasks masks_555{0x7C00, 0x03E0, 0x001F};
inline constexpr BitMasks masks_888{0xFF0000, 0x00FF00, 0x0000FF};

// Padded bytes of one row: bits per pixel × width rounded up to 32 bits.
constexpr std::size_t row_stride(PixelFormat format, std::int32_t width)
{
    return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits_per_pixel(format)) + 31) / 32 * 4;
}

// A raster of 1, 4 or 8 bits with a colour table, 16 or 32 bits with bit
// masks, or 24 bits (blue, green, red). Rows are padded to 4 bytes and are
// addressed from the top whatever order a file stored them in. A raster is
// moved, never copied by accident: a second one is made with clone().
class TBitmap {
public:
    // Larger sides could overflow the scaler's 32-bit column sums.
    static constexpr std::int32_t max_side = 1 << 24;
    static constexpr std::size_t max_pixel_bytes = std::size_t{1} << 33;

    TBitmap() = default;
    TBitmap(TBitmap&&) noexcept = default;
    TBitmap& operator=(TBitmap&&) noexcept = default;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    // A raster of its own with the same pixels, colour table and flags.
    TBitmap clone() const;

    std::int32_t width() const noexcept { return width_; }
    std::int32_t height() const noexcept { return height_; }
    bool empty() const noexcept { return width_ == 0 || height_ == 0; }
    PixelFormat pixel_format() const noexcept { return format_; }
    std::size_t stride() const noexcept { return row_stride(format_, width_); }

    // Size changes keep the pixels inside the old size and fill the gain with white.
    void set_width(std::int32_t width);
    void set_height(std::int32_t height);
    void set_size(std::int32_t width, std::int32_t height);

    // Converts the pixels to the new format; the current format changes nothing.
    void set_pixel_format(PixelFormat format);
    // A raster of its own in the format: converted, or a clone when it is in it already.
    TBitmap in_format(PixelFormat format) const;

    // Replaces the raster by one of this format and size whose pixel bytes are
    // unspecified, for decoders that go on to write every row. The colour table
    // and masks are reset to the format's defaults.
    void allocate(PixelFormat format, std::int32_t width, std::int32_t height);

    // Drops the pixels; the format stays.
    void clear() noexcept;

    const std::vector<ColourEntry>& colour_table() const noexcept { return colour_table_; }
    void set_colour_table(std::vector<ColourEntry> table);

    BitMasks bit_masks() const noexcept { return masks_; }
    void set_bit_masks(BitMasks masks) noexcept { masks_ = masks; }

    bool transparent() const noexcept { return transparent_; }
    void set_transparent(bool on) noexcept { transparent_ = on; }

    // Row y, counted from the top.
    std::uint8_t* row(std::int32_t y);
    const std::uint8_t* row(std::int32_t y) const;

    // Row y as blue, green, red bytes (width × 3 of them), whatever the format.
    void read_row_bgr(std::int32_t y, std::uint8_t* bgr) const;

    // One pixel as blue, green, red; for tests and rare paths.
    ColourEntry pixel(std::int32_t x, std::int32_t y) const;

private:
    void resize(std::int32_t width, std::int32_t height);

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    PixelFormat format_ = PixelFormat::bits24;
    std::vector<ColourEntry> colour_table_;
    BitMasks masks_{};
    bool transparent_ = false;
    MallocBytes pixels_;
};

}  // namespace fv
