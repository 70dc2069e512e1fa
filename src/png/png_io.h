// PNG files for the resize run: load into and save from the working raster.
#pragma once

#include "engine/bitmap.h"
#include "engine/image_codec.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fv {

// Decodes the file and leaves the picture in raster at the file's size, alpha
// composited over white (fully transparent pixels take the file's background
// colour). With expand set, palette and gray images become 24-bit. A file that
// fails to decode leaves raster as it was. Always returns true; failures throw.
// The pixels are reserved from budget before they are allocated.
bool ReadPngIntoRaster(TBitmap& raster, const std::string& path, bool expand,
                       PixelBudget& budget = unlimited_pixels());
// The same for a file already in memory.
bool ReadPngBytesIntoRaster(TBitmap& raster, std::span<const std::uint8_t> file, bool expand,
                            PixelBudget& budget = unlimited_pixels());

// Writes an 8- or 24-bit raster; any other raster is refused before anything is written.
void WritePngFromRaster(const TBitmap& raster, const std::string& path);
// The same, returning the file's bytes.
std::vector<std::uint8_t> WritePngToBytes(const TBitmap& raster);

// Palette and gray files are expanded to 24 bits.
class PngCodec final : public ImageCodec {
public:
    DecodedImage decode(const std::string& path, PixelBudget& budget) const override;
    SourceInfo decode_stretched(const std::string& path, PixelBudget& budget, const StretchRequest& request,
                                TBitmap& target) const override;
    void encode(const TBitmap& raster, const SourceInfo& source, ByteSink& sink) const override;
};

}  // namespace fv
