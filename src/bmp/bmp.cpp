#include "bmp/bmp.h"

#include "messages/failures.h"
#include "pixels/row_sinks.h"
#include "platform/byte_order.h"
#include "platform/errors.h"
#include "platform/file_io.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace fv {

namespace {

constexpr std::size_t file_header_size = 14;
constexpr std::uint32_t core_header_size = 12;
constexpr std::uint32_t info_header_size = 40;
constexpr std::uint32_t header_with_masks_size = 52;
constexpr std::size_t written_header_size = file_header_size + info_header_size;

enum Compression : std::uint32_t { compression_none = 0, compression_rle8 = 1, compression_rle4 = 2, compression_bit_fields = 3 };

// How far an uncompressed file may fall short of its pixel bytes: a truncated
// photo still shows what arrived, but a few bytes cannot claim gigabytes.
constexpr std::size_t shortfall_factor = 16;
constexpr std::size_t shortfall_allowance = std::size_t{1} << 20;

[[noreturn]] void fail_not_valid() { throw Error(EngineFailure::bitmap_not_valid); }
[[noreturn]] void fail_read() { throw Error(IoFailure::stream_read); }

// Reads the file front to back; running off its end is a stream read error.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}

    bool has(std::size_t count) const { return count <= data_.size() - pos_; }
    const std::uint8_t* take(std::size_t count)
    {
        if (!has(count))
            fail_read();
        const std::uint8_t* p = data_.data() + pos_;
        pos_ += count;
        return p;
    }
    std::size_t pos() const { return pos_; }

private:
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

struct Header {
    std::uint32_t size = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t bits = 0;
    std::uint32_t compression = compression_none;
    std::uint32_t image_size = 0;
    std::uint32_t used_colours = 0;
    bool masks_in_header = false;
    BitMasks masks{};
};

Header read_header(ByteReader& in)
{
    Header h;
    h.size = load_u32(in.take(4));
    if (h.size == core_header_size) {
        // The old core header: 16-bit sizes and nothing beyond the bit count.
        const std::uint8_t* p = in.take(core_header_size - 4);
        h.width = load_u16(p);
        h.height = load_u16(p + 2);
        h.planes = load_u16(p + 4);
        h.bits = load_u16(p + 6);
        return h;
    }
    if (h.size < info_header_size)
        fail_not_valid();
    // Larger versions extend the 40-byte header; their extra fields matter
    // only for the bit masks, which start right after the first 40 bytes.
    const std::uint8_t* p = in.take(h.size - 4) - 4;
    h.width = static_cast<std::int32_t>(load_u32(p + 4));
    h.height = static_cast<std::int32_t>(load_u32(p + 8));
    h.planes = load_u16(p + 12);
    h.bits = load_u16(p + 14);
    h.compression = load_u32(p + 16);
    h.image_size = load_u32(p + 20);
    h.used_colours = load_u32(p + 32);
    if (h.size >= header_with_masks_size) {
        h.masks_in_header = true;
        h.masks = {load_u32(p + 40), load_u32(p + 44), load_u32(p + 48)};
    }
    return h;
}

void validate(const Header& h)
{
    if (h.planes != 1)
        fail_not_valid();
    switch (h.bits) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: fail_not_valid();
    }
    switch (h.compression) {
    case compression_none: break;
    case compression_rle8: if (h.bits != 8) fail_not_valid(); break;
    case compression_rle4: if (h.bits != 4) fail_not_valid(); break;
    case compression_bit_fields: if (h.bits != 16 && h.bits != 32) fail_not_valid(); break;
    default: fail_not_valid();
    }
    const std::int64_t rows = h.height < 0 ? -h.height : h.height;
    if (h.width < 0 || h.width > TBitmap::max_side || rows > TBitmap::max_side)
        fail_not_valid();
    // A side of 0 holds no pixels; a header that still counts pixel bytes is lying.
    if ((h.width == 0 || rows == 0) && h.image_size != 0)
        fail_not_valid();
}

void put_index(std::uint8_t* row, std::int64_t x, bool four_bit, std::uint8_t index)
{
    if (!four_bit) {
        row[x] = index;
        return;
    }
    std::uint8_t& b = row[x >> 1];
    b = (x & 1) ? static_cast<std::uint8_t>((b & 0xF0) | (index & 0x0F))
                : static_cast<std::uint8_t>((b & 0x0F) | (index << 4));
}

// The pixel at position i of a 4-bit pair: high nibble first.
std::uint8_t nibble(std::uint8_t pair, std::int64_t i)
{
    return static_cast<std::uint8_t>((i & 1) ? pair & 0x0F : pair >> 4);
}

// Run-length coded 8- or 4-bit pixels into a zeroed raster. Pixels that fall
// right of a row are dropped, rows beyond the image end the decoding, and so
// does data that ends early: what was not set stays index 0. False when the
// data ended before its end of bitmap and its last row.
bool decode_rle(std::span<const std::uint8_t> data, TBitmap& out, bool four_bit, bool top_down)
{
    const std::int64_t width = out.width();
    const std::int64_t rows = out.height();
    std::int64_t x = 0;
    std::int64_t y = 0;  // in file order
    std::size_t pos = 0;
    auto row_at = [&]() { return out.row(static_cast<std::int32_t>(top_down ? y : rows - 1 - y)); };

    while (y < rows && data.size() - pos >= 2) {
        const std::uint8_t count = data[pos];
        const std::uint8_t value = data[pos + 1];
        pos += 2;
        if (count > 0) {
            std::uint8_t* row = row_at();
            const std::int64_t end = std::min<std::int64_t>(width, x + count);
            for (std::int64_t i = 0; x + i < end; ++i)
                put_index(row, x + i, four_bit, four_bit ? nibble(value, i) : value);
            x += count;
            continue;
        }
        switch (value) {
        case 0:  // end of line
            x = 0;
            ++y;
            break;
        case 1:  // end of bitmap
            return true;
        case 2:  // delta: move right and onwards
            if (data.size() - pos < 2)
                return false;
            x += data[pos];
            y += data[pos + 1];
            pos += 2;
            break;
        default: {  // absolute run of `value` pixels, padded to a 16-bit boundary
            const std::size_t bytes = four_bit ? (value + 1u) / 2 : value;
            const std::size_t present = std::min(bytes, data.size() - pos);
            const std::uint8_t* src = data.data() + pos;
            std::uint8_t* row = row_at();
            const std::int64_t end = std::min<std::int64_t>(width, x + value);
            for (std::int64_t i = 0; x + i < end; ++i) {
                const std::size_t byte = four_bit ? static_cast<std::size_t>(i) / 2 : static_cast<std::size_t>(i);
                if (byte >= present)
                    break;
                put_index(row, x + i, four_bit, four_bit ? nibble(src[byte], i) : src[byte]);
            }
            x += value;
            pos += std::min((bytes + 1) & ~std::size_t{1}, data.size() - pos);
            break;
        }
        }
    }
    return y >= rows;
}

// Stored rows, bottom-up unless top_down; rows the file lacks read as zero.
// False when it lacks any.
bool copy_rows(std::span<const std::uint8_t> data, TBitmap& out, bool top_down)
{
    const std::size_t stride = out.stride();
    const std::size_t used = (static_cast<std::size_t>(out.width()) * bits_per_pixel(out.pixel_format()) + 7) / 8;
    const std::int32_t rows = out.height();
    for (std::int32_t i = 0; i < rows; ++i) {
        std::uint8_t* dst = out.row(top_down ? i : rows - 1 - i);
        const std::size_t offset = static_cast<std::size_t>(i) * stride;
        // Padding carries nothing; it stays zero like in every other raster.
        const std::size_t present = offset < data.size() ? std::min(used, data.size() - offset) : 0;
        if (present > 0)
            std::memcpy(dst, data.data() + offset, present);
        std::memset(dst + present, 0, stride - present);
    }
    const std::size_t last = rows > 0 ? static_cast<std::size_t>(rows - 1) * stride + used : 0;
    return data.size() >= last;
}

void put16(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* p, std::uint32_t v)
{
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

}  // namespace

// The 54-byte header, then the rows bottom first, each padded with zero bytes.
void encode_bmp(const TBitmap& raster, ByteSink& sink)
{
    if (raster.empty())
        return;
    // Only a raster of another format is converted.
    TBitmap colour;
    const TBitmap* source = &raster;
    if (raster.pixel_format() != PixelFormat::bits24) {
        colour = raster.in_format(PixelFormat::bits24);
        source = &colour;
    }
    const std::int32_t width = source->width();
    const std::int32_t height = source->height();
    const std::size_t stride = row_stride(PixelFormat::bits24, width);
    const std::size_t image_size = stride * static_cast<std::size_t>(height);
    // The header's sizes are 32 bits; a larger file would carry wrong ones.
    if (image_size > std::numeric_limits<std::uint32_t>::max() - written_header_size)
        fail_not_valid();

    std::array<std::uint8_t, written_header_size> header{};
    header[0] = 'B';
    header[1] = 'M';
    put32(&header[2], static_cast<std::uint32_t>(written_header_size + image_size));
    put32(&header[10], written_header_size);
    put32(&header[14], info_header_size);
    put32(&header[18], static_cast<std::uint32_t>(width));
    put32(&header[22], static_cast<std::uint32_t>(height));
    put16(&header[26], 1);
    put16(&header[28], 24);
    put32(&header[34], static_cast<std::uint32_t>(image_size));
    sink.write(header);

    std::vector<std::uint8_t> row(stride, 0);
    for (std::int32_t y = height - 1; y >= 0; --y) {
        std::memcpy(row.data(), source->row(y), static_cast<std::size_t>(width) * 3);
        sink.write(row);
    }
}

namespace {

// What a file's headers say, checked against the file, before any pixel is
// allocated.
struct ParsedBmp {
    PixelFormat format = PixelFormat::bits24;
    std::int32_t width = 0;
    std::int32_t rows = 0;
    bool top_down = false;
    std::uint32_t compression = compression_none;
    BitMasks masks{};
    std::vector<ColourEntry> colour_table;
    std::span<const std::uint8_t> data;  // from the first pixel byte on
};

ParsedBmp parse_bmp(std::span<const std::uint8_t> file)
{
    ParsedBmp bmp;
    if (file.empty())
        return bmp;
    ByteReader in(file);
    const std::uint8_t* file_header = in.take(file_header_size);
    if (file_header[0] != 'B' || file_header[1] != 'M')
        fail_not_valid();
    const std::uint32_t pixel_offset = load_u32(file_header + 10);

    const Header h = read_header(in);
    validate(h);
    bmp.format = static_cast<PixelFormat>(h.bits);
    bmp.compression = h.compression;
    bmp.top_down = h.height < 0;
    bmp.width = static_cast<std::int32_t>(h.width);
    bmp.rows = static_cast<std::int32_t>(bmp.top_down ? -h.height : h.height);
    // Both sides are at most 2^24 here, so this cannot wrap in 64 bits.
    const std::size_t pixel_bytes = row_stride(bmp.format, bmp.width) * static_cast<std::size_t>(bmp.rows);
    if (pixel_bytes > TBitmap::max_pixel_bytes)
        fail_not_valid();

    if (h.compression == compression_bit_fields) {
        if (h.masks_in_header) {
            bmp.masks = h.masks;
        } else {
            const std::uint8_t* p = in.take(12);
            bmp.masks = {load_u32(p), load_u32(p + 4), load_u32(p + 8)};
        }
    }

    std::uint64_t colours = h.used_colours;
    if (colours == 0 && is_indexed(bmp.format))
        colours = std::uint64_t{1} << h.bits;
    if (is_indexed(bmp.format) && colours > 256)
        fail_not_valid();
    const std::size_t entry_size = h.size == core_header_size ? 3 : 4;
    // Direct formats only skip their table; a huge count there is not a short
    // file but a header that cannot be right.
    if (!in.has(colours * entry_size) && colours > 256)
        fail_not_valid();
    const std::uint8_t* table = in.take(colours * entry_size);
    if (is_indexed(bmp.format)) {
        bmp.colour_table.resize(colours);
        for (std::size_t i = 0; i < bmp.colour_table.size(); ++i) {
            const std::uint8_t* e = table + i * entry_size;
            bmp.colour_table[i] = {e[0], e[1], e[2], entry_size == 4 ? e[3] : std::uint8_t{0}};
        }
    }

    // Many writers leave a gap before the pixels; honour the offset when it
    // points into the file at or past the colour table.
    const std::size_t pixel_start = pixel_offset >= in.pos() && pixel_offset < file.size() ? pixel_offset : in.pos();
    bmp.data = file.subspan(pixel_start);
    const bool run_length = h.compression == compression_rle8 || h.compression == compression_rle4;
    if (!run_length && pixel_bytes > bmp.data.size() &&
        pixel_bytes - bmp.data.size() > shortfall_factor * bmp.data.size() + shortfall_allowance)
        fail_not_valid();
    return bmp;
}

// The pixels in the file's own format and colour table, rows top first;
// whole is false when the file ends before them.
TBitmap decode_pixels(const ParsedBmp& bmp, bool& whole)
{
    whole = true;
    TBitmap out;
    out.allocate(bmp.format, bmp.width, bmp.rows);
    if (is_indexed(bmp.format))
        out.set_colour_table(bmp.colour_table);
    if (bmp.compression == compression_bit_fields)
        out.set_bit_masks(bmp.masks);

    if (out.empty()) {
        // A side of 0: nothing to read.
    } else if (bmp.compression == compression_rle8 || bmp.compression == compression_rle4) {
        for (std::int32_t y = 0; y < bmp.rows; ++y)
            std::memset(out.row(y), 0, out.stride());
        whole = decode_rle(bmp.data, out, bmp.compression == compression_rle4, bmp.top_down);
    } else {
        whole = copy_rows(bmp.data, out, bmp.top_down);
    }
    return out;
}

class BmpReader final : public ImageReader {
public:
    explicit BmpReader(std::span<const std::uint8_t> file) : bmp_(parse_bmp(file))
    {
        header_.width = bmp_.width;
        header_.height = bmp_.rows;
    }

    const ImageHeader& header() const noexcept override { return header_; }

    // BMP rows come bottom first and may be run-length coded: the picture is
    // decoded whole, then handed over row by row.
    void read(int, RowSink& rows) override
    {
        bool whole = true;
        add_raster_rows(decode_pixels(bmp_, whole), rows);
        header_.incomplete = !whole;
    }

private:
    const ParsedBmp bmp_;
    ImageHeader header_;
};

}  // namespace

void decode_bmp(std::span<const std::uint8_t> file, TBitmap& raster)
{
    const ParsedBmp bmp = parse_bmp(file);
    bool whole = true;
    raster = file.empty() ? TBitmap() : decode_pixels(bmp, whole);
}

std::vector<std::uint8_t> encode_bmp(const TBitmap& raster)
{
    ByteSink sink;
    encode_bmp(raster, sink);
    return sink.take();
}

void load_bmp_file(const std::string& path, TBitmap& raster) { decode_bmp(read_whole_file(path), raster); }

void save_bmp_file(const TBitmap& raster, const std::string& path) { write_file_atomically(path, encode_bmp(raster)); }

std::unique_ptr<ImageReader> BmpCodec::open(std::span<const std::uint8_t> file, const DecodeLimits&) const
{
    return std::make_unique<BmpReader>(file);
}

void BmpCodec::encode(const TBitmap& raster, const std::any&, const EncodeOptions&, ByteSink& sink) const
{
    encode_bmp(raster, sink);
}

}  // namespace fv
