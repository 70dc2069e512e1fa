// Encoding a raster as a JPEG file through libjpeg.
#pragma once

#include "jpeg/jpeg_settings.h"
#include "metadata/photo_metadata.h"
#include "pixels/bitmap.h"

#include <cstdint>
#include <vector>

namespace fv {

// The whole file: the raster (any format; converted to 24 bits on a copy) at
// the settings' quality, progressive when they say so, with the metadata's
// segments after the header. A raster with a side of 0 gives no bytes.
std::vector<std::uint8_t> encode_jpeg(const TBitmap& raster, const JpegSettings& settings,
                                      const PhotoMetadata& metadata);

}  // namespace fv
