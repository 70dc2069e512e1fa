// The LZW decoder of GIF image data: sub-blocks into a bit buffer, bits into
// codes, codes through the string table onto an output stack, one pixel per
// request.
#pragma once

#include "gif/gif_stream.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace fv {

using DecoderWarning = std::function<void(GifFailure warning)>;

class TLZWDecoder {
public:
    TLZWDecoder(GifReadStream& stream, DecoderWarning warning) : stream_(stream), warning_(std::move(warning)) {}

    // With the stream on the minimum code size byte: decodes width × height
    // pixels into pixels (rows top first, or in the four interlace passes);
    // pixels the data does not reach keep what they held. In well-formed
    // data the stream is left after the block terminator.
    void Decode(std::span<std::uint8_t> pixels, int width, int height, bool interlaced);
    // After Decode: the data reached every pixel.
    bool reached_every_pixel() const noexcept { return every_pixel_; }
    // Decodes width × height pixels as Decode does, without keeping them: the
    // same checks, the same warnings, the stream left at the same place.
    void Check(int width, int height);

private:
    static constexpr int table_size = 4096;
    static constexpr int stack_size = 8192;
    static constexpr int buffer_size = 257;
    // Zero bytes after the valid ones, so that a code reaching past them reads zeros.
    static constexpr int buffer_slack = 4;

    // Sets up for the data at the stream, runs decode over it, and steps
    // over what follows the last pixel.
    template <class DecodePixels>
    void run(DecodePixels&& decode);
    void decode_pixels(std::span<std::uint8_t> pixels, int width, int height, bool interlaced);
    void check_pixels(std::uint64_t count);
    int pixel_request();
    int string_step();
    int code_request(int width);
    // Loads the next data sub-block behind the two carried bytes; false when
    // no more bits can be had.
    bool refill();
    void reset_table();
    void warn(GifFailure warning) const
    {
        if (warning_)
            warning_(warning);
    }

    GifReadStream& stream_;
    DecoderWarning warning_;

    int min_code_size_ = 0;
    int clear_ = 0;
    int end_ = 0;
    int width_ = 0;     // current code width
    int next_ = 0;      // next free table entry
    int limit_ = 0;     // width grows when next_ reaches it
    int first_ = 0;
    int old_ = 0;
    std::array<std::uint16_t, table_size> prefix_{};
    std::array<std::uint16_t, table_size> suffix_{};
    std::array<std::uint16_t, stack_size> stack_{};
    int stack_top_ = 0;

    std::array<std::uint8_t, buffer_size + buffer_slack> buffer_{};
    int bit_position_ = 0;
    int bit_limit_ = 0;
    int valid_ = 2;
    bool done_ = false;
    bool terminator_seen_ = false;
    bool first_request_ = true;
    bool every_pixel_ = false;
};

// The most pixels that `bytes` bytes of image data with this minimum code
// size can yield: every code takes at least min_code_size + 1 bits and no
// string is longer than the table.
std::uint64_t most_pixels_from(std::size_t bytes, int min_code_size) noexcept;

}  // namespace fv
