// The run's AVIF codec: still pictures through libheif, as HEIC files are,
// and image sequences frame by frame through libavif.
#pragma once

#include "codec/image_codec.h"
#include "heif/heif_codec.h"

#include <memory>

namespace fv {

class AvifCodec final : public ImageCodec {
public:
    AvifCodec() : still_(HeifCompression::av1) {}

    // A sequence of several frames is an animation; any other AVIF is read as a still picture.
    std::unique_ptr<ImageReader> open(std::span<const std::uint8_t> file, const DecodeLimits& limits) const override;
    void encode(const TBitmap& raster, const std::any& carried, const EncodeOptions& options,
                ByteSink& sink) const override
    {
        still_.encode(raster, carried, options, sink);
    }
    std::int32_t max_side() const override { return still_.max_side(); }
    std::unique_ptr<AnimationEncoder> encode_animation(const AnimationStart& start, const std::any& carried,
                                                       const EncodeOptions& options) const override;

private:
    HeifCodec still_;
};

std::unique_ptr<const ImageCodec> make_avif_codec(const CodecContext& context);

}  // namespace fv
