// Writing one picture through libpng into a byte sink.
#pragma once

#include "metadata/photo_metadata.h"
#include "platform/byte_sink.h"
#include "png/png_metadata.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <png.h>

namespace fv {

// libpng hands image data over in pieces of its 8192-byte compression buffer;
// only a text longer than that reaches this limit, and is refused with
// buffer_override.
inline constexpr std::size_t png_max_write_request = 8193;

// What a file is made of: the header fields, the palette of a palette file,
// texts and metadata, and the rows in PNG's sample order.
struct PngWriteRequest {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bit_depth = 8;
    int colour_type = PNG_COLOR_TYPE_RGB;
    int interlace_method = PNG_INTERLACE_NONE;
    int compression_method = PNG_COMPRESSION_TYPE_BASE;
    int filter_method = PNG_FILTER_TYPE_BASE;
    int compression_level = 3;
    int filter_set = PNG_FILTER_NONE | PNG_FILTER_SUB | PNG_FILTER_UP;
    std::vector<png_color> palette;
    // Uncompressed tEXt chunks, each written unless its text is blank.
    std::vector<PngText> texts;
    PhotoMetadata metadata;
    // Without rows only the chunks before the image data are written.
    std::span<std::uint8_t* const> rows;
};

// Appends the file to sink; the image data is followed by tIME with the
// local time of writing.
void write_png(const PngWriteRequest& request, ByteSink& sink);

}  // namespace fv
