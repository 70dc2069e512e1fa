// Writing a raster as a HEIC or AVIF file.
#pragma once

#include "codec/image_codec.h"
#include "pixels/bitmap.h"

#include <cstdint>

namespace fv {

// What a result is compressed with: HEVC (x265) for .heic, AV1 (aom) for .avif.
enum class HeifCompression : std::uint8_t { hevc, av1 };

struct HeifSettings {
    HeifCompression compression = HeifCompression::hevc;
    int quality = 50;  // libheif's lossy quality, 0..100
};

// The settings that make a result look like JPEG at quality 1..100.
HeifSettings heif_settings(HeifCompression compression, int jpeg_quality);

// Appends the raster as a HEIF file: colour only for 24 bits, with alpha for
// a 32-bit transparent raster. The metadata's ICC profile (or, without one,
// an nclx box that says sRGB), EXIF and XMP go with it; an EXIF orientation
// other than 1 is written as irot/imir, which viewers apply, and the EXIF
// then says 1.
void encode_heif(const TBitmap& raster, const HeifSettings& settings, const PhotoMetadata& metadata,
                 ByteSink& sink);

}  // namespace fv
