// Encoding a raster as a JPEG file through libjpeg.
#pragma once

#include "engine/bitmap.h"
#include "engine/photo_metadata.h"
#include "jpeg/jpeg_settings.h"

#include <cstdint>
#include <vector>

namespace fv {

// The whole file: the raster (any format; converted to 24 bits on a copy) at
// the settings' quality, progressive when they say so, with the metadata's
// segments after the header. A raster with a side of 0 gives no bytes.
std::vector<std::uint8_t> encode_jpeg(const TBitmap& raster, const JpegSettings& settings,
                                      const PhotoMetadata& metadata);

}  // namespace fv
