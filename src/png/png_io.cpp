/*
 * Joins TPngImage and a raster in single calls: the readers load and then copy out, the writers
 * take the raster and then save. Failures pass through as exceptions.
 */
#include "png/png_io.h"

#include "platform/file_io.h"
#include "png/png_image.h"

namespace fv {

namespace {

void replace_raster(const TPngImage& image, TBitmap& raster)
{
    // Emptied first so that the raster takes the picture's own format and exact size; CopyToRaster
    // alone only ever grows it.
    raster.set_size(0, 0);
    image.CopyToRaster(raster, 0, 0);
}

}  // namespace

bool ReadPngIntoRaster(TBitmap& raster, const std::string& path, bool expand)
{
    return ReadPngBytesIntoRaster(raster, read_whole_file(path), expand);
}

bool ReadPngBytesIntoRaster(TBitmap& raster, std::span<const std::uint8_t> file, bool expand)
{
    TPngImage image;
    image.set_expand(expand);
    image.LoadPngStream(file);
    // The raster is touched only after the whole file has decoded.
    replace_raster(image, raster);
    return true;
}

void WritePngFromRaster(const TBitmap& raster, const std::string& path)
{
    TPngImage image;
    image.TakeFromRaster(raster);
    image.SavePngFile(path);
}

std::vector<std::uint8_t> WritePngToBytes(const TBitmap& raster)
{
    TPngImage image;
    image.TakeFromRaster(raster);
    return image.SavePngBytes();
}

}  // namespace fv
