#include "jpeg/jpeg_codec.h"

namespace fv {

JpegCodec::JpegCodec(const CodecContext& context)
    : image_(default_jpeg_settings(context.display_bits_per_pixel))
{
}

void JpegCodec::decode(const std::string& path, TBitmap& raster)
{
    image_.load_from_file(path);
    image_.assign_to(raster);
}

void JpegCodec::encode(const TBitmap& raster, const std::string& path)
{
    image_.assign(raster);
    image_.save_to_file(path);
}

std::unique_ptr<ImageCodec> make_jpeg_codec(const CodecContext& context)
{
    return std::make_unique<JpegCodec>(context);
}

}  // namespace fv
