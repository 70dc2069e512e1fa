// A raster written as a WebP file, with its colour profile, EXIF and XMP.
#pragma once

#include "codec/image_codec.h"
#include "pixels/bitmap.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace fv {

// The WebP quality of a JPEG-like quality 1..100.
float webp_quality(int quality) noexcept;

// Lossy at options.quality, or lossless; a 32-bit raster marked transparent
// keeps its alpha. Throws WebpFailure::cannot_encode.
std::vector<std::uint8_t> encode_webp(const TBitmap& raster, bool lossless, const EncodeOptions& options);

// An animation of frames of the start's size, each lossy at options.quality
// or lossless, with the metadata's chunks.
std::unique_ptr<AnimationEncoder> encode_webp_animation(const AnimationStart& start, bool lossless,
                                                        const EncodeOptions& options);

}  // namespace fv
