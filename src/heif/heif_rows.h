// A picture libheif decoded whole, handed over as the run's rows.
#pragma once

#include "codec/image_codec.h"
#include "heif/heif_colour.h"

struct heif_image;

namespace fv {

// What the rows of a decoded picture become.
struct RowPlan {
    std::int32_t width = 0;
    std::int32_t height = 0;
    RowLayout layout = RowLayout::bgr;
    // The picture's colours are multiplied by its alpha; rows get them straight.
    bool premultiplied = false;
    // Turns the colours into sRGB, where they need it.
    const SrgbTransform* colour = nullptr;
};

// Hands every row of image, interleaved red, green, blue (and alpha) of 8
// bits, or of 9 to 16 bits in two little-endian bytes, to rows as blue,
// green, red (and alpha) of 8 bits: deeper samples rounded to the nearest
// 8-bit level, premultiplied colours divided by their alpha, then turned
// into sRGB. Throws when the picture is not of the plan's size and layout.
void deliver_rows(const heif_image* image, const RowPlan& plan, RowSink& rows);

}  // namespace fv
