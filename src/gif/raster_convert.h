// True-colour rasters onto the cube palette.
#pragma once

#include "engine/bitmap.h"

namespace fv {

// An 8-bit raster of the same size holding, for every pixel, the index of its
// cube colour; its colour table is the 216 cube colours and 40 black entries.
TBitmap ReduceColors(const TBitmap& raster);

}  // namespace fv
