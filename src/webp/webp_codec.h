// The run's WebP codec: lossy, lossless and with alpha; an animation gives
// its first frame to read(), or every frame in turn. A lossless source is
// written lossless again.
#pragma once

#include "codec/image_codec.h"

#include <memory>

namespace fv {

// What a WebP result keeps of its WebP source.
struct WebpCarried {
    bool lossless = false;
};

class WebpCodec final : public ImageCodec {
public:
    std::unique_ptr<ImageReader> open(std::span<const std::uint8_t> file, const DecodeLimits& limits) const override;
    void encode(const TBitmap& raster, const std::any& carried, const EncodeOptions& options,
                ByteSink& sink) const override;
    // A lossless source gives a lossless result, of one size only.
    bool uses_quality(const std::any& carried) const override
    {
        const auto* source = std::any_cast<WebpCarried>(&carried);
        return source == nullptr || !source->lossless;
    }
    std::unique_ptr<AnimationEncoder> encode_animation(const AnimationStart& start, const std::any& carried,
                                                       const EncodeOptions& options) const override;
    // libwebp's largest side.
    std::int32_t max_side() const override { return 16383; }
};

std::unique_ptr<const ImageCodec> make_webp_codec(const CodecContext& context);

}  // namespace fv
