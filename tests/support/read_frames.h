// Every frame an animation's reader delivers, with its delay.
#pragma once

#include "codec/image_codec.h"
#include "support/reader_rows.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace fv::test {

struct ReadFrames {
    std::vector<std::vector<std::uint8_t>> pixels;  // each the whole canvas, in the header's layout
    std::vector<FrameDelay> delays;
};

inline ReadFrames read_frames(ImageReader& reader)
{
    ReadFrames frames;
    for (;;) {
        CapturedRows rows(reader.header());
        FrameDelay delay{};
        if (!reader.read_frame(rows, delay)) {
            // Nothing is delivered after the last frame.
            if (rows.rows != 0)
                frames.pixels.push_back(std::move(rows.pixels));
            return frames;
        }
        if (rows.rows != reader.header().height)
            return frames;
        frames.pixels.push_back(std::move(rows.pixels));
        frames.delays.push_back(delay);
    }
}

// A raster of the frame's pixels as an encoder takes them: 32 bits marked
// transparent from blue, green, red, alpha; 24 bits from blue, green, red.
inline TBitmap frame_raster(const std::vector<std::uint8_t>& pixels, std::int32_t width, std::int32_t height,
                            bool alpha)
{
    TBitmap raster;
    raster.allocate(alpha ? PixelFormat::bits32 : PixelFormat::bits24, width, height);
    raster.set_transparent(alpha);
    const std::size_t row_bytes = static_cast<std::size_t>(width) * (alpha ? 4 : 3);
    for (std::int32_t y = 0; y < height; ++y)
        std::memcpy(raster.row(y), pixels.data() + static_cast<std::size_t>(y) * row_bytes, row_bytes);
    return raster;
}

}  // namespace fv::test
