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

namespace {

// The smallest scale that leaves at least twice the target's size: libjpeg's
// scaled transforms alias fine detail, and the area average over two or more
// pixels of theirs keeps the result within a level or so of the full decode's
// (scaling down to just the target's size measured 2.5 levels on photos).
JpegScale coarsest_scale_for(std::int32_t width, std::int32_t height, TargetSize target)
{
    for (const JpegScale scale : {JpegScale::eighth, JpegScale::quarter, JpegScale::half}) {
        // libjpeg rounds a scaled side up.
        const std::int32_t denominator = 1 << static_cast<int>(scale);
        const std::int64_t scaled_width = (width + denominator - 1) / denominator;
        const std::int64_t scaled_height = (height + denominator - 1) / denominator;
        if (scaled_width >= 2 * std::int64_t{target.width} && scaled_height >= 2 * std::int64_t{target.height})
            return scale;
    }
    return JpegScale::full_size;
}

}  // namespace

SourceInfo JpegCodec::decode_stretched(const std::string& path, PixelBudget& budget, const StretchRequest& request,
                                       TBitmap& target) const
{
    TJPEGImage image(settings_);
    image.load_from_file(path);
    budget.reserve(image.width(), image.height());
    if (!request.shrink_on_load || image.empty()) {
        image.stretch_onto(request.size_for, target);
    } else {
        // The target's size comes from the picture's full size, whatever the scale it is decoded at.
        const TargetSize size = request.size_for(image.width(), image.height());
        image.settings().scale = coarsest_scale_for(image.width(), image.height(), size);
        image.stretch_onto([size](std::int32_t, std::int32_t) { return size; }, target);
    }
    SourceInfo source;
    source.progressive = image.settings().progressive_encoding;
    source.metadata = image.metadata();
    return source;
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
