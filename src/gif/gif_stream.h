// The bytes of a GIF file as the reader walks them: a position that can be
// remembered, set back and stepped over, never past either end.
#pragma once

#include "gif/gif_errors.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace fv {

class GifReadStream {
public:
    explicit GifReadStream(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t position() const noexcept { return position_; }
    std::size_t size() const noexcept { return bytes_.size(); }
    std::size_t remaining() const noexcept { return bytes_.size() - position_; }
    bool at_end() const noexcept { return position_ >= bytes_.size(); }

    void seek(std::size_t position) noexcept { position_ = std::min(position, bytes_.size()); }
    // Moves back over bytes already read (a byte put back).
    void put_back(std::size_t count = 1) noexcept { position_ -= std::min(count, position_); }
    // Moves forward, stopping at the end.
    void skip(std::size_t count) noexcept { position_ += std::min(count, remaining()); }

    // One byte, or false at the end of the stream.
    bool read_byte(std::uint8_t& byte) noexcept
    {
        if (at_end())
            return false;
        byte = bytes_[position_++];
        return true;
    }

    // As many of count bytes as there are; returns how many were read.
    std::size_t read_some(std::uint8_t* to, std::size_t count) noexcept
    {
        const std::size_t n = std::min(count, remaining());
        if (n > 0)
            std::memcpy(to, bytes_.data() + position_, n);
        position_ += n;
        return n;
    }

    // Exactly count bytes; what is there is consumed even when it is too little.
    void read_exact(std::uint8_t* to, std::size_t count)
    {
        if (read_some(to, count) != count)
            throw GIFException(GifFailure::premature_end);
    }

    // A byte whose absence is a premature end.
    std::uint8_t read_byte_exact()
    {
        std::uint8_t byte = 0;
        if (!read_byte(byte))
            throw GIFException(GifFailure::premature_end);
        return byte;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

}  // namespace fv
