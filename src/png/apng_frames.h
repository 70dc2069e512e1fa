// An APNG's frames composed on its canvas one at a time, as a browser shows
// them: each frame decoded by libpng from a PNG of its own, laid over or in
// place of its rectangle, and its rectangle disposed of before the next.
#pragma once

#include "codec/image_codec.h"
#include "png/apng_chunks.h"

#include <cstdint>
#include <vector>

namespace fv {

class ApngFrames {
public:
    // has_alpha: the file's pixels hold alpha (an alpha channel or tRNS).
    // The layout's pieces point into the file, which must outlive this.
    ApngFrames(ApngLayout layout, bool has_alpha);

    // Whether every frame shown is opaque everywhere, so that rows can come
    // without alpha.
    bool opaque() const noexcept { return opaque_; }
    // What composing takes beside the rows handed over, in pixels of four bytes.
    std::int64_t buffer_pixels() const noexcept { return buffer_pixels_; }

    // The next frame's every row and its delay; false after the last. A
    // file cut short fails with a stream read error at its first missing frame.
    bool next(RowSink& rows, FrameDelay& delay);

private:
    void dispose_previous();
    void draw(const ApngFrame& frame);

    ApngLayout layout_;
    bool has_alpha_;
    bool opaque_ = false;
    std::int64_t buffer_pixels_ = 0;

    std::size_t shown_ = 0;  // frames handed over
    std::vector<std::uint8_t> canvas_;  // blue, green, red, alpha; made by the first frame
    std::vector<std::uint8_t> saved_;   // what a frame disposed to the previous covered
};

}  // namespace fv
