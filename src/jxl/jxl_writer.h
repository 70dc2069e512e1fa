// A raster written as a JPEG XL file, with its orientation in the
// codestream and its colour profile, EXIF and XMP.
#pragma once

#include "codec/image_codec.h"
#include "pixels/bitmap.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace fv {

// The butteraugli distance of a JPEG-like quality 1..100.
float jxl_distance(int quality) noexcept;

// Lossy at options.quality, or lossless; a 32-bit raster marked transparent
// keeps its alpha. Throws JxlFailure::cannot_encode.
std::vector<std::uint8_t> encode_jxl(const TBitmap& raster, bool lossless, const EncodeOptions& options);

// An animation of the start's frames, each shown for its delay, timed in ticks
// that keep every delay exact where they can.
std::unique_ptr<AnimationEncoder> jxl_animation(const AnimationStart& start, bool lossless,
                                                const EncodeOptions& options);

}  // namespace fv
