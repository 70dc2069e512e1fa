#include "jpeg/jpeg_codec.h"

namespace fv {

JpegCodec::JpegCodec(const CodecContext& context) : settings_(default_jpeg_settings(context.display_bits_per_pixel)) {}

DecodedImage JpegCodec::decode(const std::string& path, PixelBudget& budget) const
{
    TJPEGImage image(settings_);
    image.load_from_file(path);
    budget.reserve(image.width(), image.height());
    DecodedImage decoded;
    image.assign_to(decoded.raster);
    decoded.source.progressive = image.settings().progressive_encoding;
    decoded.source.metadata = image.metadata();
    return decoded;
}

void JpegCodec::encode(const TBitmap& raster, const SourceInfo& source, ByteSink& sink) const
{
    TJPEGImage image(settings_);
    image.settings().progressive_encoding = source.progressive;
    image.assign(raster);
    image.set_metadata(source.metadata);
    sink.write(image.save_to_bytes());
}

std::unique_ptr<const ImageCodec> make_jpeg_codec(const CodecContext& context)
{
    return std::make_unique<JpegCodec>(context);
}

}  // namespace fv
