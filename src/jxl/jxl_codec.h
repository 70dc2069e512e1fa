// The run's JPEG XL codec: pictures at 8 bits with their orientation, lossy
// or lossless, with alpha, and animations frame by frame; a lossless source
// is written lossless again (a JPEG held for reconstruction is a lossy one).
#pragma once

#include "codec/image_codec.h"

#include <memory>

namespace fv {

// What a JPEG XL result keeps of its JPEG XL source.
struct JxlCarried {
    bool lossless = false;
};

class JxlCodec final : public ImageCodec {
public:
    std::unique_ptr<ImageReader> open(std::span<const std::uint8_t> file, const DecodeLimits& limits) const override;
    void encode(const TBitmap& raster, const std::any& carried, const EncodeOptions& options,
                ByteSink& sink) const override;
    // A lossless source gives a lossless result, of one size only.
    bool uses_quality(const std::any& carried) const override
    {
        const auto* source = std::any_cast<JxlCarried>(&carried);
        return source == nullptr || !source->lossless;
    }
    std::unique_ptr<AnimationEncoder> encode_animation(const AnimationStart& start, const std::any& carried,
                                                       const EncodeOptions& options) const override;
};

std::unique_ptr<const ImageCodec> make_jxl_codec(const CodecContext& context);

}  // namespace fv
