#include "png/png_io.h"

#include "png/png_image.h"
#include "platform/file_io.h"

namespace fv {

namespace {

void replace_raster(const TPngImage& image, TBitmap& raster)
{
    raster.set_size(0, 0);
    image.CopyToRaster(raster, 0, 0);
}

}  // namespace

bool ReadPngIntoRaster(TBitmap& raster, const std::string& path, bool expand, PixelBudget& budget)
{
    TPngImage image;
    image.set_expand(expand);
    image.LoadPngFile(path, budget);
    replace_raster(image, raster);
    return true;
}

bool ReadPngBytesIntoRaster(TBitmap& raster, std::span<const std::uint8_t> file, bool expand, PixelBudget& budget)
{
    TPngImage image;
    image.set_expand(expand);
    image.LoadPngStream(file, budget);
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

DecodedImage PngCodec::decode(const std::string& path, PixelBudget& budget) const
{
    TPngImage image;
    image.LoadPngFile(path, budget);
    DecodedImage decoded;
    replace_raster(image, decoded.raster);
    decoded.source.metadata = image.metadata();
    return decoded;
}

SourceInfo PngCodec::decode_stretched(const std::string& path, PixelBudget& budget, const StretchRequest& request,
                                      TBitmap& target) const
{
    TPngImage image;
    image.set_expand(true);
    image.StretchPngStream(read_whole_file(path), budget, request.size_for, target);
    SourceInfo source;
    source.metadata = image.metadata();
    return source;
}

void PngCodec::encode(const TBitmap& raster, const SourceInfo& source, ByteSink& sink) const
{
    TPngImage image;
    image.TakeFromRaster(raster);
    image.set_metadata(source.metadata);
    image.SavePngStream(sink);
}

}  // namespace fv
