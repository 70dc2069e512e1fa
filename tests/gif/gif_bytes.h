// GIF files built byte by byte for the tests, with a plain LZW encoder of
// their own (a map from strings to codes) as independent evidence.
#pragma once

#include "support/failure.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace fv::test {

using Bytes = std::vector<std::uint8_t>;

// Codes packed least significant bit first.
class BitPacker {
public:
    void put(int code, int width)
    {
        for (int i = 0; i < width; ++i) {
            if (bits_ % 8 == 0)
                bytes_.push_back(0);
            if ((code >> i) & 1)
                bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (1u << (bits_ % 8)));
            ++bits_;
        }
    }
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
    int bits_ = 0;
};

// The usual GIF encoding: clear first, a new string per unmatched pixel, the
// width one wider once the next code no longer fits, clear when full.
inline Bytes reference_lzw(const Bytes& pixels, int m, bool end = true)
{
    const int clear = 1 << m;
    BitPacker packer;
    int width = m + 1;
    int next = clear + 2;
    std::map<std::pair<int, int>, int> table;
    auto emit = [&](int code) {
        packer.put(code, width);
        if (next >= (1 << width) && width < 12)
            ++width;
    };
    packer.put(clear, width);
    if (!pixels.empty()) {
        int prefix = pixels[0];
        for (std::size_t i = 1; i < pixels.size(); ++i) {
            const auto found = table.find({prefix, pixels[i]});
            if (found != table.end()) {
                prefix = found->second;
                continue;
            }
            emit(prefix);
            if (next < 4095) {
                table[{prefix, pixels[i]}] = next++;
            } else {
                packer.put(clear, width);
                table.clear();
                width = m + 1;
                next = clear + 2;
            }
            prefix = pixels[i];
        }
        emit(prefix);
    }
    if (end)
        packer.put(clear + 1, width);
    return packer.bytes();
}

// data as sub-blocks of at most block_size bytes, then the terminator.
inline Bytes sub_blocks(const Bytes& data, std::size_t block_size = 255, bool terminator = true)
{
    Bytes out;
    for (std::size_t at = 0; at < data.size(); at += block_size) {
        const std::size_t n = std::min(block_size, data.size() - at);
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    if (terminator)
        out.push_back(0);
    return out;
}

class GifBuilder {
public:
    GifBuilder& raw(std::initializer_list<int> bytes)
    {
        for (int b : bytes)
            bytes_.push_back(static_cast<std::uint8_t>(b));
        return *this;
    }
    GifBuilder& raw(const Bytes& bytes)
    {
        for (std::uint8_t b : bytes)
            bytes_.push_back(b);
        return *this;
    }
    GifBuilder& text(const std::string& s)
    {
        for (char c : s)
            bytes_.push_back(static_cast<std::uint8_t>(c));
        return *this;
    }
    GifBuilder& u16(int v) { return raw({v & 0xFF, (v >> 8) & 0xFF}); }
    // Signature and logical screen descriptor.
    GifBuilder& header(int width, int height, int packed = 0, int background = 0, int aspect = 0,
                       const std::string& signature = "GIF89a")
    {
        text(signature).u16(width).u16(height);
        return raw({packed, background, aspect});
    }
    // count entries: entry i is (i, 2 i, 3 i) modulo 256.
    GifBuilder& colours(int count)
    {
        for (int i = 0; i < count; ++i)
            raw({i & 0xFF, (2 * i) & 0xFF, (3 * i) & 0xFF});
        return *this;
    }
    GifBuilder& descriptor(int left, int top, int width, int height, int packed = 0)
    {
        raw({0x2C}).u16(left).u16(top).u16(width).u16(height);
        return raw({packed});
    }
    // Minimum code size, the pixels' LZW data in sub-blocks, terminator.
    GifBuilder& image_data(const Bytes& pixels, int m = 2, std::size_t block_size = 255)
    {
        raw({m});
        return raw(sub_blocks(reference_lzw(pixels, m), block_size));
    }
    GifBuilder& graphic_control(int packed, int transparent_index, int delay = 0)
    {
        raw({0x21, 0xF9, 4, packed}).u16(delay);
        return raw({transparent_index, 0});
    }
    GifBuilder& trailer() { return raw({0x3B}); }
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

// A one-frame file: screen and frame width × height, a global table of
// colour_count entries, pixels coded with minimum code size m.
inline Bytes simple_gif(int width, int height, const Bytes& pixels, int colour_count = 4, int m = 2)
{
    int n = 0;
    while ((2 << n) < colour_count)
        ++n;
    return GifBuilder()
        .header(width, height, 0x80 | n)
        .colours(2 << n)
        .descriptor(0, 0, width, height)
        .image_data(pixels, m)
        .trailer()
        .bytes();
}

}  // namespace fv::test
