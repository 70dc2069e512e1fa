// PNG files to and from a raster, for tests and tools.
#pragma once

#include "pixels/bitmap.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fv {

// Decodes the file and leaves the picture in raster at the file's size,
// pixels with alpha laid over the file's background colour, or white when it
// names none. With expand set, palette and gray images become 24-bit. A file
// that fails to decode leaves raster as it was. Always returns true; failures
// throw.
bool ReadPngIntoRaster(TBitmap& raster, const std::string& path, bool expand);
// The same for a file already in memory.
bool ReadPngBytesIntoRaster(TBitmap& raster, std::span<const std::uint8_t> file, bool expand);

// Writes an 8- or 24-bit raster; any other raster is refused before anything is written.
void WritePngFromRaster(const TBitmap& raster, const std::string& path);
// The same, returning the file's bytes.
std::vector<std::uint8_t> WritePngToBytes(const TBitmap& raster);

}  // namespace fv
