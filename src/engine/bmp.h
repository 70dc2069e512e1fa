// BMP files: the raster's own load and save, and the run's BMP codec.
#pragma once

#include "engine/bitmap.h"
#include "engine/image_codec.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fv {

inline constexpr const char* bitmap_not_valid_text = "Bitmap image is not valid";

// Decodes a whole BMP file held in memory into raster, keeping the file's own
// pixel format and colour table. An empty file gives an empty raster.
void decode_bmp(std::span<const std::uint8_t> file, TBitmap& raster);

// Encodes a 24-bit raster as a BMP file; a raster with a side of 0 gives no bytes.
std::vector<std::uint8_t> encode_bmp(const TBitmap& raster);

// Loads path into raster ("Cannot open file %s" when it cannot be read).
void load_bmp_file(const std::string& path, TBitmap& raster);

// Creates (or empties) path first, then writes the encoded raster into it.
void save_bmp_file(const TBitmap& raster, const std::string& path);

class BmpCodec final : public ImageCodec {
public:
    void decode(const std::string& path, TBitmap& raster) override { load_bmp_file(path, raster); }
    void encode(const TBitmap& raster, const std::string& path) override { save_bmp_file(raster, path); }
};

}  // namespace fv
