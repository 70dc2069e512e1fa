/*
 * Keeps the struct's defaults, except that depths up to 8 select bits8.
 */
#include "jpeg/jpeg_settings.h"

namespace fv {

JpegSettings default_jpeg_settings(int display_bits_per_pixel)
{
    JpegSettings settings;
    if (display_bits_per_pixel <= 8)
        settings.pixel_format = JpegPixelFormat::bits8;
    return settings;
}

}  // namespace fv
