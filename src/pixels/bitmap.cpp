/*
 * Holds a raster's pixels in one padded block and resizes, converts and copies it. Format changes
 * go through rows of blue, green, red bytes: read_row_bgr unpacks any format, and in_format packs
 * each row again through the new format's default colour table or masks. Row addresses and block
 * sizes derive from the format and width, so those fields must change together with the pixel
 * block. New sizes pass check_size before resize or allocate touches the raster, so a refused size
 * leaves it as it was.
 */
#include "pixels/bitmap.h"

#include "messages/failures.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace fv {

namespace {

// Negative sides are refused first, since row_stride casts the width to an unsigned type and would
// turn them into huge ones. The byte limit itself is still allowed: 65536 × 32768 pixels at 32
// bits take 2^18 × 2^15 = 2^33 bytes and pass, one more row does not.
void check_size(PixelFormat format, std::int32_t width, std::int32_t height)
{
    if (width < 0 || height < 0)
        throw Error(EngineFailure::invalid_raster_size);
    if (width > TBitmap::max_side || height > TBitmap::max_side)
        throw Error(EngineFailure::out_of_resources);
    // Both factors are below 2^30 here, so the product cannot wrap.
    if (row_stride(format, width) * static_cast<std::size_t>(height) > TBitmap::max_pixel_bytes)
        throw Error(EngineFailure::out_of_resources);
}

// The bytes come back unspecified, so each caller has to write whole rows, padding included, or
// leave that to its own caller as allocate does.
MallocBytes new_pixels(std::size_t bytes) { return allocate_bytes(bytes, ByteFill::any); }

// Formats without indices get an empty table. The 8-bit table is a grey ramp in which index and
// grey level are equal.
std::vector<ColourEntry> default_colour_table(PixelFormat format)
{
    std::vector<ColourEntry> table;
    switch (format) {
    case PixelFormat::bits1:
        table = {{0, 0, 0, 0}, {255, 255, 255, 0}};
        break;
    case PixelFormat::bits4: {
        // The sixteen colours of a standard VGA palette, as blue, green, red.
        static constexpr std::array<std::array<std::uint8_t, 3>, 16> vga{{
            {0, 0, 0}, {0, 0, 128}, {0, 128, 0}, {0, 128, 128}, {128, 0, 0}, {128, 0, 128}, {128, 128, 0},
            {192, 192, 192}, {128, 128, 128}, {0, 0, 255}, {0, 255, 0}, {0, 255, 255}, {255, 0, 0},
            {255, 0, 255}, {255, 255, 0}, {255, 255, 255},
        }};
        for (const auto& c : vga)
            table.push_back({c[0], c[1], c[2], 0});
        break;
    }
    case PixelFormat::bits8:
        for (int i = 0; i < 256; ++i) {
            const auto v = static_cast<std::uint8_t>(i);
            table.push_back({v, v, v, 0});
        }
        break;
    default:
        break;
    }
    return table;
}

// Indexed and 24-bit formats get all-zero masks, which resize takes to mean that none are set.
BitMasks default_masks(PixelFormat format)
{
    if (format == PixelFormat::bits16)
        return masks_555;
    if (format == PixelFormat::bits32)
        return masks_888;
    return {};
}

// The leftmost pixel sits in the highest bits of its byte. At 1 bit, x = 10 is byte 1 shifted
// right by 5; at 4 bits, x = 5 is the low half of byte 2.
unsigned read_index(const std::uint8_t* row, std::int32_t x, int bits)
{
    switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xFu;
    default: return row[x];
    }
}

// Mirrors read_index. Below 8 bits the byte is read, changed and written back so that neighbouring
// pixels survive, and index bits beyond the pixel's width are cut off.
void write_index(std::uint8_t* row, std::int32_t x, int bits, unsigned index)
{
    switch (bits) {
    case 1: {
        const auto bit = static_cast<std::uint8_t>(0x80u >> (x & 7));
        row[x >> 3] = static_cast<std::uint8_t>((index & 1u) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit));
        break;
    }
    case 4: {
        const int shift = (x & 1) ? 0 : 4;
        row[x >> 1] = static_cast<std::uint8_t>((row[x >> 1] & ~(0xFu << shift)) | ((index & 0xFu) << shift));
        break;
    }
    default:
        row[x] = static_cast<std::uint8_t>(index);
    }
}

// Puts the value together byte by byte, lowest first, so the result does not depend on the
// machine's byte order or on alignment.
std::uint32_t read_packed(const std::uint8_t* row, std::int32_t x, int bits)
{
    if (bits == 16)
        return static_cast<std::uint32_t>(row[2 * x] | (row[2 * x + 1] << 8));
    const std::uint8_t* p = row + 4 * static_cast<std::size_t>(x);
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void write_packed(std::uint8_t* row, std::int32_t x, int bits, std::uint32_t value)
{
    const int bytes = bits / 8;
    std::uint8_t* p = row + static_cast<std::size_t>(bytes) * static_cast<std::size_t>(x);
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Turns one masked channel into 0..255: wide channels keep their top 8 bits,
// narrow ones are stretched so that their maximum becomes 255.
class ChannelReader {
public:
    // A zero mask gets shift 0, because countr_zero would give 32 and shifting a 32-bit value that
    // far is undefined; such a channel reads as 0. The table holds rounded values: with 5 bits, 16
    // becomes (16 × 255 + 15) / 31 = 132 and 31 becomes 255.
    explicit ChannelReader(std::uint32_t mask)
        : mask_(mask), shift_(mask ? std::countr_zero(mask) : 0), bits_(std::popcount(mask))
    {
        if (bits_ > 0 && bits_ <= 8) {
            const std::uint32_t max = (1u << bits_) - 1;
            for (std::uint32_t v = 0; v <= max; ++v)
                scale_[v] = static_cast<std::uint8_t>((v * 255 + max / 2) / max);
        }
    }
    std::uint8_t operator()(std::uint32_t pixel) const
    {
        const std::uint32_t v = (pixel & mask_) >> shift_;
        if (bits_ > 8)
            return static_cast<std::uint8_t>(v >> (bits_ - 8));
        // The 0xFF keeps the index inside the table even for a mask whose bits are not adjacent,
        // where v can be larger than bits_ suggests.
        return scale_[v & 0xFF];
    }
    // The way back from operator(): 132 in 5 bits gives (132 × 31 + 127) / 255 = 16 again, moved
    // to the mask's place. Channels wider than 8 bits get zeros in their low bits, which reading
    // drops.
    std::uint32_t pack(std::uint8_t value) const
    {
        if (bits_ == 0)
            return 0;
        std::uint32_t v;
        if (bits_ > 8)
            v = static_cast<std::uint32_t>(value) << (bits_ - 8);
        else
            v = (value * ((1u << bits_) - 1) + 127) / 255;
        return (v << shift_) & mask_;
    }

private:
    std::uint32_t mask_;
    int shift_;
    int bits_;
    std::array<std::uint8_t, 256> scale_{};
};

// Squared distance over the three colours; reserved is ignored. The first of equally near entries
// wins, and an empty table gives 0. Between black and white, grey 127 goes to black (48387 against
// 49152) and 128 to white.
unsigned nearest_entry(const std::vector<ColourEntry>& table, ColourEntry colour)
{
    unsigned best = 0;
    int best_distance = 1 << 30;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const int db = table[i].blue - colour.blue;
        const int dg = table[i].green - colour.green;
        const int dr = table[i].red - colour.red;
        const int distance = db * db + dg * dg + dr * dr;
        if (distance < best_distance) {
            best_distance = distance;
            best = static_cast<unsigned>(i);
        }
    }
    return best;
}

}  // namespace

void TBitmap::set_width(std::int32_t width) { set_size(width, height_); }

void TBitmap::set_height(std::int32_t height) { set_size(width_, height); }

void TBitmap::set_size(std::int32_t width, std::int32_t height)
{
    if (width != width_ || height != height_)
        resize(width, height);
}

void TBitmap::resize(std::int32_t width, std::int32_t height)
{
    check_size(format_, width, height);
    // Only an empty table or empty masks are filled in; those a caller set stay. This must come
    // before white is chosen below, which is looked up in them.
    if (is_indexed(format_) && colour_table_.empty())
        colour_table_ = default_colour_table(format_);
    if (masks_ == BitMasks{})
        masks_ = default_masks(format_);

    const std::size_t new_stride = row_stride(format_, width);
    auto pixels = new_pixels(new_stride * static_cast<std::size_t>(height));
    const int bits = bits_per_pixel(format_);
    const std::int32_t kept_rows = std::min(height, height_);
    const std::int32_t kept_columns = std::min(width, width_);
    // Whole bytes are copied, which can take in more than the kept pixels. Widening a 1-bit row
    // from 10 to 40 pixels copies its 4 bytes, then fill_white overwrites everything from x = 10
    // on.
    const std::size_t kept_bytes = std::min(new_stride, stride());

    // White is the brush colour of a fresh raster: the entry nearest white,
    // or every mask bit set.
    const std::uint32_t white = is_indexed(format_) ? nearest_entry(colour_table_, {255, 255, 255, 0})
                                : bits == 24    ? 0xFFFFFFu
                                                : (masks_.red | masks_.green | masks_.blue);
    auto fill_white = [&](std::uint8_t* row, std::int32_t from) {
        if (bits == 24) {
            std::memset(row + 3 * static_cast<std::size_t>(from), 0xFF, 3 * static_cast<std::size_t>(width - from));
            return;
        }
        for (std::int32_t x = from; x < width; ++x) {
            if (bits <= 8)
                write_index(row, x, bits, white);
            else
                write_packed(row, x, bits, white);
        }
    };

    for (std::int32_t y = 0; width > 0 && y < height; ++y) {
        std::uint8_t* row = pixels.get() + static_cast<std::size_t>(y) * new_stride;
        std::int32_t from = 0;
        if (y < kept_rows && kept_bytes > 0) {
            std::memcpy(row, pixels_.get() + static_cast<std::size_t>(y) * stride(), kept_bytes);
            from = kept_columns;
        }
        fill_white(row, from);
        // Padding is kept zero so that written files are reproducible.
        const std::size_t used = (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 7) / 8;
        std::memset(row + used, 0, new_stride - used);
    }
    // Replaced only now, since stride() and the copying above still depend on the old width and
    // block.
    pixels_ = std::move(pixels);
    width_ = width;
    height_ = height;
}

// The transparent flag is not reset, unlike the colour table and masks.
void TBitmap::allocate(PixelFormat format, std::int32_t width, std::int32_t height)
{
    check_size(format, width, height);
    pixels_ = new_pixels(row_stride(format, width) * static_cast<std::size_t>(height));
    format_ = format;
    width_ = width;
    height_ = height;
    colour_table_ = default_colour_table(format);
    masks_ = default_masks(format);
}

void TBitmap::clear() noexcept
{
    pixels_.reset();
    width_ = 0;
    height_ = 0;
}

void TBitmap::set_colour_table(std::vector<ColourEntry> table)
{
    // read_row_bgr copies the table into an array of 256 entries, so a longer one would run past
    // its end.
    if (table.size() > 256)
        table.resize(256);
    colour_table_ = std::move(table);
}

// A raster already in the format keeps its own table and masks; a converted one takes the format's
// defaults.
void TBitmap::set_pixel_format(PixelFormat format)
{
    if (format != format_)
        *this = in_format(format);
}

// Colours are matched to the default table, so 8 bits means greys: pure red becomes index 85, the
// nearest grey. Going to 32 bits leaves the fourth byte zero, as masks_888 does not cover it.
TBitmap TBitmap::in_format(PixelFormat format) const
{
    if (format == format_)
        return clone();
    if (empty()) {
        TBitmap converted = clone();
        converted.format_ = format;
        converted.colour_table_ = default_colour_table(format);
        converted.masks_ = default_masks(format);
        return converted;
    }
    TBitmap converted;
    converted.allocate(format, width_, height_);
    converted.transparent_ = transparent_;
    const int bits = bits_per_pixel(format);
    const ChannelReader red(converted.masks_.red), green(converted.masks_.green), blue(converted.masks_.blue);
    std::vector<std::uint8_t> bgr(static_cast<std::size_t>(width_) * 3);
    for (std::int32_t y = 0; y < height_; ++y) {
        read_row_bgr(y, bgr.data());
        std::uint8_t* out = converted.row(y);
        // Clears the padding and the unused bits of a last, partly filled byte, which the pixel
        // loop never writes.
        std::memset(out, 0, converted.stride());
        if (bits == 24) {
            std::memcpy(out, bgr.data(), bgr.size());
            continue;
        }
        for (std::int32_t x = 0; x < width_; ++x) {
            const ColourEntry c{bgr[3 * x], bgr[3 * x + 1], bgr[3 * x + 2], 0};
            if (bits <= 8)
                write_index(out, x, bits, nearest_entry(converted.colour_table_, c));
            else
                write_packed(out, x, bits, red.pack(c.red) | green.pack(c.green) | blue.pack(c.blue));
        }
    }
    return converted;
}

TBitmap TBitmap::clone() const
{
    TBitmap copy;
    copy.width_ = width_;
    copy.height_ = height_;
    copy.format_ = format_;
    copy.colour_table_ = colour_table_;
    copy.masks_ = masks_;
    copy.transparent_ = transparent_;
    const std::size_t bytes = stride() * static_cast<std::size_t>(height_);
    copy.pixels_ = new_pixels(bytes);
    // With no bytes to copy, the source may have no block at all, and memcpy must not be given a
    // null pointer.
    if (bytes > 0)
        std::memcpy(copy.pixels_.get(), pixels_.get(), bytes);
    return copy;
}

// y is not checked. The pointer holds only until the pixel block is replaced or dropped, as by a
// resize, allocate or clear.
std::uint8_t* TBitmap::row(std::int32_t y)
{
    return pixels_.get() + static_cast<std::size_t>(y) * stride();
}

const std::uint8_t* TBitmap::row(std::int32_t y) const
{
    return pixels_.get() + static_cast<std::size_t>(y) * stride();
}

void TBitmap::read_row_bgr(std::int32_t y, std::uint8_t* bgr) const
{
    // Nothing to convert; a few header bytes can claim millions of empty rows,
    // and each would pay the set-up of its colour table or masks below.
    if (width_ == 0)
        return;
    const std::uint8_t* in = row(y);
    const int bits = bits_per_pixel(format_);
    if (bits == 24) {
        std::memcpy(bgr, in, static_cast<std::size_t>(width_) * 3);
        return;
    }
    if (bits <= 8) {
        // Indices beyond a short colour table read as black.
        std::array<ColourEntry, 256> table{};
        std::copy(colour_table_.begin(), colour_table_.end(), table.begin());
        for (std::int32_t x = 0; x < width_; ++x) {
            const ColourEntry& c = table[read_index(in, x, bits)];
            bgr[3 * x] = c.blue;
            bgr[3 * x + 1] = c.green;
            bgr[3 * x + 2] = c.red;
        }
        return;
    }
    // With these masks the bytes already lie as blue, green, red, so they are copied without the
    // channel tables; the result is the same.
    if (bits == 32 && masks_ == masks_888) {
        for (std::int32_t x = 0; x < width_; ++x) {
            bgr[3 * x] = in[4 * x];
            bgr[3 * x + 1] = in[4 * x + 1];
            bgr[3 * x + 2] = in[4 * x + 2];
        }
        return;
    }
    const ChannelReader red(masks_.red), green(masks_.green), blue(masks_.blue);
    for (std::int32_t x = 0; x < width_; ++x) {
        const std::uint32_t value = read_packed(in, x, bits);
        bgr[3 * x] = blue(value);
        bgr[3 * x + 1] = green(value);
        bgr[3 * x + 2] = red(value);
    }
}

// Unpacks the whole row for one pixel, so loops over many pixels should use read_row_bgr. Neither
// x nor y is checked.
ColourEntry TBitmap::pixel(std::int32_t x, std::int32_t y) const
{
    std::vector<std::uint8_t> bgr(static_cast<std::size_t>(width_) * 3);
    read_row_bgr(y, bgr.data());
    return {bgr[3 * x], bgr[3 * x + 1], bgr[3 * x + 2], 0};
}

}  // namespace fv
