// A picture libheif decoded whole, handed over as the run's rows.
#pragma once

#include "engine/image_codec.h"
#include "heif/heif_colour.h"

struct heif_image;

namespace fv {

// Hands every row of image, interleaved red, green, blue (and alpha) of 8
// bits, or of 9 to 16 bits in two little-endian bytes, to rows as blue,
// green, red (and alpha) of 8 bits: deeper samples rounded to the nearest
// 8-bit level, colours turned into sRGB by colour where there is one.
// Throws when the picture is not width × height of that layout.
// Red and blue change places in a row of width pixels: RGB(A) becomes BGR(A)
// and back.
void swap_red_blue(const std::uint8_t* from, std::uint8_t* to, std::int32_t width, RowLayout layout) noexcept;

void deliver_rows(const heif_image* image, std::int32_t width, std::int32_t height, RowLayout layout,
                  const SrgbTransform* colour, RowSink& rows);

}  // namespace fv
