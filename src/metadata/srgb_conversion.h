// Pixels described by a colour profile, turned into sRGB for a result that
// cannot carry the profile, so that it looks the same on an sRGB screen.
#pragma once

#include "pixels/bitmap.h"

#include <cstdint>
#include <vector>

namespace fv {

// Converts the colours of raster (24 bits, or 32 with alpha, which stays as
// it is) from profile to sRGB: relative colorimetric with black point
// compensation. An empty profile, one lcms2 cannot open or that is not RGB,
// and one that shows its colours as sRGB does (every probe within one level)
// leave the raster as it is. Says whether the pixels were converted.
bool convert_to_srgb(TBitmap& raster, const std::vector<std::uint8_t>& profile);

}  // namespace fv
