/*
 * Turns one frame's LZW data into pixel values, pulled one at a time. Decode and Check share run,
 * which sets up the state, lets a loop call pixel_request, then asks once more to meet the end
 * code. pixel_request empties the stack before string_step expands another code; string_step gets
 * codes from code_request, which calls refill when bits run short. A negative value passed up this
 * chain means no more pixels.
 */
#include "gif/lzw_decoder.h"

#include "gif/gif_errors.h"

#include <algorithm>
#include <cstring>

namespace fv {

// Ten bytes with a minimum code size of 8 give 80 / 9 = 8 codes, plus 2 makes 10, so at most 40970
// pixels. The clamp also keeps the divisor above 0.
std::uint64_t most_pixels_from(std::size_t bytes, int min_code_size) noexcept
{
    const int code_bits = std::clamp(min_code_size + 1, 1, 12);
    // Two more codes: the one taken from zero bits after the end, and slack.
    const std::uint64_t codes = static_cast<std::uint64_t>(bytes) * 8 / static_cast<std::uint64_t>(code_bits) + 2;
    return codes * 4097;
}

template <class DecodePixels>
void TLZWDecoder::run(DecodePixels&& decode)
{
    std::uint8_t m = 0;
    if (!stream_.read_byte(m))
        return;
    if (m >= 12) {
        // Codes would be wider than the table can index: damaged data. Step
        // over it so the next block is read where it starts.
        std::uint8_t size = 0;
        while (stream_.read_byte(size) && size != 0)
            stream_.skip(size);
        return;
    }
    min_code_size_ = m;
    clear_ = 1 << m;
    end_ = clear_ + 1;
    width_ = m + 1;
    next_ = clear_ + 2;
    limit_ = 2 * clear_;
    // Position and limit start equal, so the first refill sets the position to 16, just past the
    // two carried bytes, which hold no data yet.
    bit_position_ = 0;
    bit_limit_ = 0;
    valid_ = 2;
    done_ = false;
    terminator_seen_ = false;
    first_request_ = true;
    stack_top_ = 0;
    buffer_.fill(0);

    try {
        decode();
    } catch (...) {
        // Whatever this last request throws is dropped, so that the first exception is the one
        // passed on.
        try {
            pixel_request();
        } catch (...) {
        }
        throw;
    }
    // In well-formed data this meets the end code, which steps over the rest.
    pixel_request();
}

void TLZWDecoder::Decode(std::span<std::uint8_t> pixels, int width, int height, bool interlaced)
{
    run([&] { decode_pixels(pixels, width, height, interlaced); });
}

void TLZWDecoder::Check(int width, int height)
{
    // Rows in either order ask for the same pixels one after the other.
    const std::uint64_t count =
        width > 0 && height > 0 ? static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) : 0;
    run([&] { check_pixels(count); });
}

void TLZWDecoder::decode_pixels(std::span<std::uint8_t> pixels, int width, int height, bool interlaced)
{
    const auto w = static_cast<std::size_t>(width);
    auto decode_row = [&](int y) {
        std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y) * w;
        for (std::size_t x = 0; x < w; ++x) {
            const int value = pixel_request();
            if (value < 0)
                return false;
            row[x] = static_cast<std::uint8_t>(value);
        }
        return true;
    };
    if (width > 0 && height > 0 && !interlaced) {
        for (int y = 0; y < height; ++y)
            if (!decode_row(y))
                return;
    } else if (width > 0 && height > 0) {
        // With a height of 10 the passes fill rows 0 and 8, then 4, then 2 and 6, then the odd
        // rows.
        static constexpr int pass_start[4] = {0, 4, 2, 1};
        static constexpr int pass_step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = pass_start[pass]; y < height; y += pass_step[pass])
                if (!decode_row(y))
                    return;
    }
    every_pixel_ = true;
}

void TLZWDecoder::check_pixels(std::uint64_t count)
{
    for (std::uint64_t i = 0; i < count; ++i)
        if (pixel_request() < 0)
            return;
}

int TLZWDecoder::pixel_request()
{
    // Strings are pushed from last pixel to first, so popping gives them in order.
    if (stack_top_ > 0)
        return stack_[static_cast<std::size_t>(--stack_top_)];
    return string_step();
}

void TLZWDecoder::reset_table()
{
    for (int k = 0; k < clear_; ++k) {
        suffix_[static_cast<std::size_t>(k)] = static_cast<std::uint16_t>(k);
        prefix_[static_cast<std::size_t>(k)] = 0;
    }
    std::fill(prefix_.begin() + clear_, prefix_.end(), std::uint16_t{0});
    std::fill(suffix_.begin() + clear_, suffix_.end(), std::uint16_t{0});
    width_ = min_code_size_ + 1;
    limit_ = 2 * clear_;
    next_ = clear_ + 2;
    stack_top_ = 0;
}

int TLZWDecoder::string_step()
{
    int code = code_request(width_);
    if (code < 0)
        return code;
    if (code == clear_) {
        reset_table();
        // The first code after a clear adds no entry, as there is no previous string to extend.
        // Repeated clears are swallowed.
        do
            code = code_request(width_);
        while (code == clear_);
        first_ = code;
        old_ = code;
        return code;
    }
    if (code == end_) {
        // refill has already read the terminator here, so reading on would eat into the block
        // after the image.
        if (terminator_seen_)
            return -2;
        std::uint8_t size = 0;
        while (stream_.read_byte(size) && size != 0)
            stream_.skip(size);
        return -2;
    }

    const int incoming = code;
    auto push = [this](int value) { stack_[static_cast<std::size_t>(stack_top_++)] = static_cast<std::uint16_t>(value); };
    // A code not yet in the table is taken as the previous string plus its own first pixel, pushed
    // first because it comes out last. With clear_ at 4, codes 1 then 6 give pixel 1, then 1 and
    // 1.
    if (code >= next_) {
        push(first_);
        code = old_;
    }
    // Codes are at most 12 bits, so every index below is inside the tables; a
    // damaged table may still loop, and no sound string is longer than the table.
    int steps = 0;
    while (code >= clear_) {
        if (++steps > table_size)
            throw GIFException(GifFailure::circular_entry);
        const auto k = static_cast<std::size_t>(code);
        push(suffix_[k]);
        if (prefix_[k] == code)
            throw GIFException(GifFailure::circular_entry);
        code = prefix_[k];
    }
    first_ = suffix_[static_cast<std::size_t>(code)];
    push(first_);

    // The new entry is the previous string plus this one's first pixel. When next_ reaches a limit
    // of 8, the width goes from 3 to 4. A full table stays unchanged, at width 12, until a clear.
    if (next_ <= table_size - 1) {
        prefix_[static_cast<std::size_t>(next_)] = static_cast<std::uint16_t>(old_);
        suffix_[static_cast<std::size_t>(next_)] = static_cast<std::uint16_t>(first_);
        ++next_;
        if (next_ >= limit_ && limit_ <= table_size - 1) {
            limit_ *= 2;
            ++width_;
        }
    }
    old_ = incoming;
    return stack_[static_cast<std::size_t>(--stack_top_)];
}

bool TLZWDecoder::refill()
{
    if (done_) {
        if (bit_position_ >= bit_limit_)
            warn(GifFailure::bit_buffer_underrun);
        return false;
    }
    // At most 12 bits are left over, so two bytes carry them. Byte 0 is copied first because after
    // a one-byte sub-block its source is byte 1, which the next line overwrites.
    buffer_[0] = buffer_[static_cast<std::size_t>(valid_ - 2)];
    buffer_[1] = buffer_[static_cast<std::size_t>(valid_ - 1)];
    std::uint8_t size = 0;
    if (!stream_.read_byte(size))
        return false;
    if (size == 0) {
        done_ = true;
        terminator_seen_ = true;
    } else {
        if (stream_.remaining() < size) {
            warn(GifFailure::premature_end);
            size = static_cast<std::uint8_t>(stream_.remaining());
        }
        stream_.read_exact(buffer_.data() + 2, size);
    }
    valid_ = size + 2;
    // Keeps the unread bits in reach: position 255 of limit 264 has 9 bits left and becomes 7, 9
    // bits before the new data at bit 16.
    bit_position_ = bit_position_ - bit_limit_ + 16;
    bit_limit_ = valid_ * 8;
    std::memset(buffer_.data() + valid_, 0, buffer_slack);
    return true;
}

int TLZWDecoder::code_request(int width)
{
    // This clear is not in the data; it makes string_step fill the table before any real code is
    // used.
    if (first_request_) {
        first_request_ = false;
        return clear_;
    }
    if (bit_position_ + width >= bit_limit_) {
        if (!refill())
            return -1;
        // A sub-block shorter than the rest of the code: its remaining bits
        // are in the next sub-block, so take that one too.
        while (bit_position_ + width > bit_limit_ && !done_ && refill()) {
        }
    }
    // Three bytes are needed because 12 bits starting at bit 7 of a byte reach into a third.
    const auto byte = static_cast<std::size_t>(bit_position_ >> 3);
    const std::uint32_t bits = buffer_[byte] | (static_cast<std::uint32_t>(buffer_[byte + 1]) << 8) |
                               (static_cast<std::uint32_t>(buffer_[byte + 2]) << 16);
    bit_position_ += width;
    return static_cast<int>((bits >> (bit_position_ - width - static_cast<int>(byte) * 8)) & ((1u << width) - 1));
}

}  // namespace fv
