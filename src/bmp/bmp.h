// BMP files: the raster's own load and save, and the run's BMP codec.
#pragma once

#include "codec/image_codec.h"
#include "pixels/bitmap.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fv {

// Decodes a whole BMP file held in memory into raster, keeping the file's own
// pixel format and colour table. An empty file gives an empty raster. Rows
// come out top first whatever order the file stored them in. On failure the
// raster is left as it was.
//
// Uncompressed and bit-field files, and run-length coded 8- and 4-bit files,
// are read. An uncompressed file may be short: the missing pixel bytes read as
// zero, but only while the missing part is at most 16 times what the file
// holds plus 1 MiB, so a tiny file cannot demand a huge raster. The pixels
// are checked against the file before they are allocated.
void decode_bmp(std::span<const std::uint8_t> file, TBitmap& raster);

// Encodes the raster as a 24-bit BMP file (other formats are converted on a
// copy); a raster with a side of 0 gives no bytes.
void encode_bmp(const TBitmap& raster, ByteSink& sink);
std::vector<std::uint8_t> encode_bmp(const TBitmap& raster);

// Loads path into raster ("Cannot open file %s" when it cannot be read).
void load_bmp_file(const std::string& path, TBitmap& raster);

// Puts the encoded raster at path whole, or leaves what was there.
void save_bmp_file(const TBitmap& raster, const std::string& path);

// The run's BMP codec: 24-bit results, nothing carried.
class BmpCodec final : public ImageCodec {
public:
    std::unique_ptr<ImageReader> open(std::span<const std::uint8_t> file, const DecodeLimits& limits) const override;
    void encode(const TBitmap& raster, const std::any& carried, const EncodeOptions& options,
                ByteSink& sink) const override;
};

}  // namespace fv
