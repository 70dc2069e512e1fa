// Turning a picture upright by its EXIF orientation.
#pragma once

#include "pixels/bitmap.h"

namespace fv {

// Orientations 5 to 8 turn the picture a quarter: width and height swap.
bool swaps_sides(int orientation);

// The raster as a viewer shows a picture stored with this EXIF orientation
// (1 as stored, 2 mirrored left to right, 3 turned half, 4 mirrored top to
// bottom, 5 mirrored along the main diagonal, 6 turned a quarter clockwise,
// 7 mirrored along the other diagonal, 8 turned a quarter anticlockwise).
// Values outside 1..8 count as 1. Formats below 8 bits come back as 24 bits.
TBitmap upright(const TBitmap& raster, int orientation);

}  // namespace fv
