// Animations written as APNG: each frame's changed rectangle compressed by
// libpng into a PNG of its own, whose image data becomes the frame's IDAT
// (the first frame, shown by viewers without animations) or fdAT chunks.
#pragma once

#include "codec/image_codec.h"

#include <cstdint>
#include <memory>

namespace fv {

// Frames of the start's size, 24 bits or 32 bits with alpha; the first frame
// decides which the file holds. With the metadata's chunks, as a still PNG.
std::unique_ptr<AnimationEncoder> encode_apng(const AnimationStart& start, const EncodeOptions& options);

// An APNG delay (16-bit numerator and denominator) as near as it comes to delay.
struct ApngDelay {
    std::uint16_t numerator = 0;
    std::uint16_t denominator = 1000;
};
ApngDelay apng_delay(FrameDelay delay) noexcept;

}  // namespace fv
