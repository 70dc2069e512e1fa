// The run's GIF codec: a fresh TGIFImage for every file; the result carries
// the source's background colour index and aspect ratio byte.
#pragma once

#include "engine/image_codec.h"

#include <memory>
#include <string>

namespace fv {

class GifCodec final : public ImageCodec {
public:
    explicit GifCodec(const CodecContext& context = {});

    // The first frame on the logical screen, at full size.
    DecodedImage decode(const std::string& path, PixelBudget& budget) const override;
    // One frame on the cube palette, GIF 87a.
    void encode(const TBitmap& raster, const SourceInfo& source, ByteSink& sink) const override;

private:
    bool palette_display_;
};

std::unique_ptr<const ImageCodec> make_gif_codec(const CodecContext& context);

}  // namespace fv
