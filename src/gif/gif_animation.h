// A GIF of several images as an animation: what a quick walk over its blocks
// tells, and its frames one at a time as a browser shows them.
#pragma once

#include "gif/gif_image.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace fv {

// What the blocks of a file tell without decoding any pixel.
struct GifScan {
    std::int64_t images = 0;
    // The looping extension's count (0: for ever), when the file has one.
    std::optional<std::uint16_t> loops;
    // Some pixel may show the canvas: a transparent colour, a frame that
    // leaves the canvas uncovered, or a rectangle restored to the background.
    bool may_be_transparent = false;
    // The image of most pixels, for the memory its indices take.
    std::int32_t largest_width = 0;
    std::int32_t largest_height = 0;
    std::int64_t largest_image() const noexcept { return std::int64_t{largest_width} * largest_height; }
};

// Walks the blocks as the reader does, stopping quietly where the file
// ends or stops making sense; the reader says what is wrong there.
GifScan scan_gif(std::span<const std::uint8_t> file);

// The images of a file composed onto a canvas of the logical screen's size:
// it starts transparent; each frame's disposal (keep, clear its rectangle to
// transparent, restore what was there before it) is applied before the next
// one is drawn; a frame's transparent colour lets the canvas show through;
// what lies outside the canvas is cut off. Only the canvas, one frame's
// indices and the rectangle a frame restores are held.
class GifFrameReader {
public:
    explicit GifFrameReader(std::span<const std::uint8_t> file);
    GifFrameReader(const GifFrameReader&) = delete;
    GifFrameReader& operator=(const GifFrameReader&) = delete;

    std::int32_t width() const noexcept { return width_; }
    std::int32_t height() const noexcept { return height_; }
    // The next image on the canvas, and its delay in hundredths of a second;
    // false after the last.
    bool next(std::uint16_t& delay);
    // Rows of width × 4 bytes: blue, green, red, alpha (0 or 255); what is
    // transparent is white beneath.
    const std::uint8_t* row(std::int32_t y) const noexcept
    {
        return canvas_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) * 4;
    }

private:
    struct Rect {
        std::int32_t left = 0, top = 0, right = 0, bottom = 0;
        bool empty() const noexcept { return right <= left || bottom <= top; }
    };
    Rect clipped(const TGIFSubImage& frame) const noexcept;
    void dispose_previous() noexcept;
    void draw(TGIFSubImage& frame, const Rect& rect);

    TGIFImage image_;
    GifReadStream stream_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::vector<std::uint8_t> canvas_;
    int previous_disposal_ = 0;
    Rect previous_;
    std::vector<std::uint8_t> saved_;  // the previous frame's rectangle as it was before it
};

}  // namespace fv
