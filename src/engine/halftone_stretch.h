// Area-averaging scale of one raster onto another.
#pragma once

#include "engine/bitmap.h"

namespace fv {

// Maps the whole source onto the whole 24-bit target (which keeps its size):
// every target pixel gets the mean of the source area under it, each source
// pixel weighted by the share of it inside the target pixel, rounded to the
// nearest value. Works for shrinking and enlarging alike and reads every
// source pixel format. A source without pixels leaves the target white.
void halftone_stretch(const TBitmap& source, TBitmap& target);

}  // namespace fv
