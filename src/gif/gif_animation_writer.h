// Writing an animation as GIF 89a: one palette shared by its frames, a
// frame's own where the shared one serves it badly, and of each frame only
// the rectangle that changes what a browser shows.
#pragma once

#include "codec/image_codec.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace fv {

struct GifAnimationOptions {
    std::uint8_t background_index = 0;
    std::uint8_t aspect_ratio = 0;
    // How far (in any one of red, green and blue) a pixel may stray from
    // what it was when it was last written and still count as unchanged, on
    // a palette made for the picture; a palette holding every colour exactly
    // allows nothing.
    int unchanged_error = 4;
};

class GifAnimationWriter final : public AnimationEncoder {
public:
    GifAnimationWriter(const AnimationStart& start, const GifAnimationOptions& options);
    ~GifAnimationWriter() override;

    void add_frame(const TBitmap& frame, FrameDelay delay) override;
    void finish(ByteSink& sink) override;

private:
    struct Held {
        std::vector<std::uint8_t> bgr;
        std::vector<std::uint8_t> opaque;  // per pixel; empty when every pixel is
        std::uint16_t delay = 0;           // hundredths of a second
    };

    AnimationStart start_;
    GifAnimationOptions options_;
    std::vector<Held> frames_;
};

}  // namespace fv
