#include "gif/gif_codec.h"

#include "gif/gif_image.h"
#include "platform/file_io.h"

namespace fv {

GifCodec::GifCodec(const CodecContext& context) : palette_display_(context.display_bits_per_pixel <= 8) {}

DecodedImage GifCodec::decode(const std::string& path, PixelBudget& budget) const
{
    const std::vector<std::uint8_t> file = read_whole_file(path);
    TGIFImage image(palette_display_);
    image.LoadFromBytes(file, budget);
    DecodedImage decoded;
    if (const TBitmap* raster = image.ImageRaster(budget))
        decoded.raster = *raster;
    decoded.source.gif_background_index = image.header().descriptor().background_index;
    decoded.source.gif_aspect_ratio = image.header().descriptor().aspect_ratio;
    return decoded;
}

void GifCodec::encode(const TBitmap& raster, const SourceInfo& source, ByteSink& sink) const
{
    TGIFImage image(palette_display_);
    // As if this image had just read the source.
    image.header().descriptor().background_index = source.gif_background_index;
    image.header().descriptor().aspect_ratio = source.gif_aspect_ratio;
    image.Assign(raster);
    image.SaveToStream(sink);
}

std::unique_ptr<const ImageCodec> make_gif_codec(const CodecContext& context)
{
    return std::make_unique<GifCodec>(context);
}

}  // namespace fv
