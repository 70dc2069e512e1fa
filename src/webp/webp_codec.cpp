#include "webp/webp_codec.h"

#include "webp/webp_reader.h"
#include "webp/webp_writer.h"

namespace fv {

std::unique_ptr<ImageReader> WebpCodec::open(std::span<const std::uint8_t> file, const DecodeLimits& limits) const
{
    // libwebp has no pixel limit of its own; the run checks the size before
    // read, the reader an animation's canvas before its frames.
    return std::make_unique<WebpReader>(file, limits);
}

void WebpCodec::encode(const TBitmap& raster, const std::any& carried, const EncodeOptions& options,
                       ByteSink& sink) const
{
    const auto* source = std::any_cast<WebpCarried>(&carried);
    sink.write(encode_webp(raster, source != nullptr && source->lossless, options));
}

std::unique_ptr<AnimationEncoder> WebpCodec::encode_animation(const AnimationStart& start, const std::any& carried,
                                                             const EncodeOptions& options) const
{
    const auto* source = std::any_cast<WebpCarried>(&carried);
    return encode_webp_animation(start, source != nullptr && source->lossless, options);
}

std::unique_ptr<const ImageCodec> make_webp_codec(const CodecContext&) { return std::make_unique<WebpCodec>(); }

}  // namespace fv
