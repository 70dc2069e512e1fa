// The LZW encoder of GIF image data and the packer of its data sub-blocks.
#pragma once

#include "platform/byte_sink.h"

#include <array>
#include <cstdint>
#include <span>

namespace fv {

// Packs bytes into data sub-blocks of at most 255 bytes; never writes an
// empty one. Release writes what is left.
class TGIFWriter {
public:
    explicit TGIFWriter(ByteSink& sink) : sink_(sink) {}

    void Write(std::uint8_t byte)
    {
        buffer_[fill_++] = byte;
        if (fill_ == buffer_.size())
            Flush();
    }
    void Release()
    {
        if (fill_ > 1)
            Flush();
    }

private:
    void Flush()
    {
        buffer_[0] = static_cast<std::uint8_t>(fill_ - 1);
        sink_.write(std::span(buffer_.data(), fill_));
        fill_ = 1;
    }

    ByteSink& sink_;
    std::array<std::uint8_t, 256> buffer_{};
    std::size_t fill_ = 1;
};

// The string table: 8009 slots, each (prefix × 256 + pixel) << 12 | code,
// all bits set when free.
class THashTable {
public:
    static constexpr std::uint32_t slots = 8009;
    static constexpr std::uint32_t free_slot = 0xFFFFFFFFu;

    THashTable() { Clear(); }
    void Clear() noexcept { table_.fill(free_slot); }

    // The code of key, or -1; slot is left on the first free slot of the
    // key's probe sequence (or on slots when the sequence has none).
    int Lookup(std::uint32_t key, std::uint32_t& slot) const noexcept
    {
        std::uint32_t h = (key ^ (key >> 4)) % slots;
        // The probe sequence doubles the slot modulo 8009, a cycle of 4004
        // slots; a full cycle must not spin for ever.
        for (std::uint32_t probes = 0; probes < slots; ++probes) {
            const std::uint32_t entry = table_[h];
            if (entry == free_slot) {
                slot = h;
                return -1;
            }
            if ((entry >> 12) == key)
                return static_cast<int>(entry & 0xFFF);
            h = h == 0 ? slots - 1 : (2 * h >= slots ? 2 * h - slots : 2 * h);
        }
        slot = slots;
        return -1;
    }
    void Insert(std::uint32_t slot, std::uint32_t key, int code) noexcept
    {
        table_[slot] = (key << 12) | static_cast<std::uint32_t>(code);
    }

private:
    std::array<std::uint32_t, slots> table_;
};

class TLZWEncoder {
public:
    // Writes the minimum code size, the data sub-blocks and the block
    // terminator for width × height pixels (rows top first). A pixel not
    // below colour_count fails with "Color not in color table".
    void Compress(ByteSink& sink, int bits_per_pixel, int width, int height, const std::uint8_t* pixels,
                  int colour_count);

private:
    void emit(int code);
    void clear();
    void compress_pixels(const std::uint8_t* pixels, std::size_t count, int colour_count);

    TGIFWriter* writer_ = nullptr;
    std::uint32_t bucket_ = 0;
    int bucket_bits_ = 0;
    int width_ = 0;
    int initial_width_ = 0;
    int largest_code_ = 0;
    int clear_code_ = 0;
    int end_code_ = 0;
    int next_code_ = 0;
    bool clear_mark_ = false;
    THashTable table_;
};

}  // namespace fv
