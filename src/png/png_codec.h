// The run's PNG codec: the header read once, the rows of a file that is not
// interlaced straight from libpng, alpha delivered as alpha with the file's
// background colour; an APNG's frames one at a time, and APNGs written.
#pragma once

#include "codec/image_codec.h"

#include <memory>

namespace fv {

// Palette and gray files are expanded to colour.
class PngCodec final : public ImageCodec {
public:
    std::unique_ptr<ImageReader> open(std::span<const std::uint8_t> file, const DecodeLimits& limits) const override;
    void encode(const TBitmap& raster, const std::any& carried, const EncodeOptions& options,
                ByteSink& sink) const override;
    std::unique_ptr<AnimationEncoder> encode_animation(const AnimationStart& start, const std::any& carried,
                                                       const EncodeOptions& options) const override;
    // The largest side libpng writes unless told otherwise.
    std::int32_t max_side() const override { return 1'000'000; }
};

}  // namespace fv
