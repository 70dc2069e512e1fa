// The frames of a fuzzed animation, as the run will take them: each one whole
// and touched, and, for small animations, written again through the codec's
// animation encoder. The header's frame count bounds the work before any
// pixel is decoded.
#pragma once

#include "codec/image_codec.h"
#include "platform/errors.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace fv::fuzz {

struct FrameLimits {
    // A canvas times its frames beyond this is skipped, only to keep within
    // the fuzzer's time; the decoders bound it themselves.
    std::int64_t decoded_pixels = std::int64_t{16} << 20;
    // Canvases this small go round the encoder again.
    std::int64_t encoded_pixels = 0;
};

// The frames of reader, if it is an animation.
inline void decode_frames(const ImageCodec& codec, ImageReader& reader, FrameLimits limits = {})
{
    const ImageHeader& header = reader.header();
    if (!header.animation)
        return;
    const std::int64_t canvas = std::max<std::int64_t>(1, std::int64_t{header.width} * header.height);
    // A file of one frame is a still picture; one that cannot count its
    // frames ahead (a cut JPEG XL) is read as far as the budget goes.
    const std::int64_t counted = header.animation->frame_count;
    if (counted == 1)
        __builtin_trap();
    if (counted > limits.decoded_pixels / canvas)
        return;
    const std::int64_t most = counted != 0 ? counted : std::max<std::int64_t>(1, limits.decoded_pixels / canvas);
    const bool alpha = header.layout == RowLayout::bgra;
    const std::size_t row_bytes = static_cast<std::size_t>(header.width) * channels(header.layout);

    // Every row of every frame into one canvas raster, checked to come whole.
    class Canvas final : public RowSink {
    public:
        Canvas(TBitmap& raster, std::size_t row_bytes) : raster_(raster), row_bytes_(row_bytes) {}
        std::uint8_t* next_row() noexcept override { return raster_.row(std::min(y_, raster_.height() - 1)); }
        void add_row(const std::uint8_t* row) noexcept override
        {
            if (y_ >= raster_.height())
                __builtin_trap();
            std::uint8_t* out = raster_.row(y_++);
            if (out != row)
                std::memcpy(out, row, row_bytes_);
        }
        std::int32_t rows() const noexcept { return y_; }
        void restart() noexcept { y_ = 0; }

    private:
        TBitmap& raster_;
        std::size_t row_bytes_;
        std::int32_t y_ = 0;
    };

    TBitmap frame;
    frame.allocate(alpha ? PixelFormat::bits32 : PixelFormat::bits24, header.width, header.height);
    frame.set_transparent(alpha);
    Canvas rows(frame, row_bytes);
    std::unique_ptr<AnimationEncoder> encoder;
    if (canvas <= limits.encoded_pixels)
        encoder = codec.encode_animation({header.width, header.height, header.animation->plays,
                                          header.animation->frame_count},
                                         header.carried, {});
    std::int64_t frames = 0;
    FrameDelay delay;
    while (reader.read_frame(rows, delay)) {
        if (rows.rows() != header.height || delay.denominator == 0)
            __builtin_trap();
        if (++frames > most) {
            if (counted != 0)
                __builtin_trap();
            break;
        }
        unsigned sum = 0;
        for (std::int32_t y = 0; y < frame.height(); ++y) {
            const std::uint8_t* row = frame.row(y);
            for (std::size_t i = 0; i < row_bytes; ++i)
                sum += row[i];
        }
        volatile unsigned sink = sum;
        (void)sink;
        if (encoder)
            encoder->add_frame(frame, delay);
        rows.restart();
    }
    if (rows.rows() != 0 && frames <= most)
        __builtin_trap();
    if (encoder && frames > 0) {
        ByteSink encoded;
        encoder->finish(encoded);
    }
}

}  // namespace fv::fuzz
