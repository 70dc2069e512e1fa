// A raster written as a JPEG XL file, with its orientation in the
// codestream and its colour profile, EXIF and XMP.
#pragma once

#include "engine/bitmap.h"
#include "engine/image_codec.h"

#include <cstdint>
#include <vector>

namespace fv {

// The butteraugli distance of a JPEG-like quality 1..100.
float jxl_distance(int quality) noexcept;

// Lossy at options.quality, or lossless; a 32-bit raster marked transparent
// keeps its alpha. Throws JxlFailure::cannot_encode.
std::vector<std::uint8_t> encode_jxl(const TBitmap& raster, bool lossless, const EncodeOptions& options);

}  // namespace fv
