// The run's GIF codec: the first frame on the logical screen, read from a
// fresh TGIFImage for every file; the result carries the source's background
// colour index and aspect ratio byte.
#pragma once

#include "codec/image_codec.h"

#include <cstdint>
#include <memory>

namespace fv {

// What a GIF result keeps of its GIF source: its screen's two bytes that
// tell nothing of the pixels.
struct GifCarried {
    std::uint8_t background_index = 0;
    std::uint8_t aspect_ratio = 0;
};

class GifCodec final : public ImageCodec {
public:
    explicit GifCodec(const CodecContext& context = {});

    // The first frame on the logical screen, at full size. A first frame or
    // a screen of more pixels than limits allow is refused here.
    std::unique_ptr<ImageReader> open(std::span<const std::uint8_t> file, const DecodeLimits& limits) const override;
    // One frame, GIF 87a, on a palette of up to 256 colours made from the
    // picture, with error diffusion; a picture of at most 256 colours keeps
    // them exactly.
    void encode(const TBitmap& raster, const std::any& carried, const EncodeOptions& options,
                ByteSink& sink) const override;
    // GIF 89a on one palette for every frame, each frame only where it
    // changes what is shown; transparent pixels of 32-bit frames stay so.
    std::unique_ptr<AnimationEncoder> encode_animation(const AnimationStart& start, const std::any& carried,
                                                       const EncodeOptions& options) const override;
    // A GIF's sides are 16 bits.
    std::int32_t max_side() const override { return 65535; }

private:
    bool palette_display_;
};

std::unique_ptr<const ImageCodec> make_gif_codec(const CodecContext& context);

}  // namespace fv
