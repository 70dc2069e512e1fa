// How a JPEG is decoded and encoded.
#pragma once

#include <cstdint>

namespace fv {

enum class JpegPerformance : std::uint8_t { best_quality, best_speed };
enum class JpegPixelFormat : std::uint8_t { bits24, bits8 };
// Decoding scale: 1/1, 1/2, 1/4 or 1/8 of the full size.
enum class JpegScale : std::uint8_t { full_size = 0, half = 1, quarter = 2, eighth = 3 };

struct JpegSettings {
    int compression_quality = 90;
    bool grayscale = false;
    JpegPerformance performance = JpegPerformance::best_quality;
    // bits8 decodes with libjpeg's quantiser to 236 colours and a palette.
    JpegPixelFormat pixel_format = JpegPixelFormat::bits24;
    // Decodes multi-scan files in libjpeg's buffered-image mode.
    bool progressive_display = false;
    // Encodes with libjpeg's simple progression; every load sets it.
    bool progressive_encoding = false;
    JpegScale scale = JpegScale::full_size;
    bool smoothing = true;
};

// The creation values for a display of this colour depth: a palette display
// (8 bits per pixel or fewer) decodes to 8 bits.
JpegSettings default_jpeg_settings(int display_bits_per_pixel);

}  // namespace fv
