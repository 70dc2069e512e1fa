// True-colour rasters onto a palette of at most 256 colours.
#pragma once

#include "pixels/bitmap.h"

namespace fv {

struct GifSettings;

// An 8-bit raster of the same size holding a palette index for every pixel;
// its colour table is the palette's colours, then black up to 256 entries.
// The settings choose the palette: the 216 cube colours, or up to
// 2^reduction_bits colours of the picture's own (exactly its colours when it
// has no more), and whether the error is diffused.
TBitmap ReduceColors(const TBitmap& raster, const GifSettings& settings);

}  // namespace fv
