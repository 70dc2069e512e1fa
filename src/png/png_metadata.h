// The chunks that carry what a photo holds beside its pixels: colour profile
// or sRGB intent, EXIF, XMP and texts, and the time of its last change.
#pragma once

#include "metadata/photo_metadata.h"

#include <string>
#include <vector>

#include <png.h>

namespace fv {

// What libpng has read of them so far. Calls only libpng's getters, which
// never fail.
PhotoMetadata read_metadata(png_structp png, png_infop info);

// Every text chunk read so far as keyword and text, in file order.
struct PngText {
    std::string key;
    std::string text;
};
std::vector<PngText> read_texts(png_structp png, png_infop info);

// The tIME chunk as days since 30 December 1899, the time of day as fraction;
// 0 when there is none or it names no real moment.
double read_modification_time(png_structp png, png_infop info);

// Hands the metadata to libpng for the next write. Runs inside a guarded
// frame: a chunk libpng finds fault with is left out rather than failing the
// picture, and metadata too large to write is left out too.
void set_metadata(png_structp png, png_infop info, const PhotoMetadata& metadata);

// A text chunk: Latin-1 (tEXt) or UTF-8 (iTXt), compressed when it is longer
// than one write request. Runs inside a guarded frame.
void set_text(png_structp png, png_infop info, const char* key, const std::string& text, bool utf8);

}  // namespace fv
