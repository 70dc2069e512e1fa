// The run's JPEG codec: a file's header read once, its rows straight from
// libjpeg at the scale the run picks, and the source's progressive mode
// carried to its result.
#pragma once

#include "codec/image_codec.h"
#include "jpeg/jpeg_settings.h"

#include <memory>

namespace fv {

// What a JPEG result keeps of its JPEG source.
struct JpegCarried {
    bool progressive = false;
};

class JpegCodec final : public ImageCodec {
public:
    explicit JpegCodec(const CodecContext& context = {});

    // Shrinks by 2, 4 or 8 while decoding (libjpeg's DCT scaling).
    std::unique_ptr<ImageReader> open(std::span<const std::uint8_t> file, const DecodeLimits& limits) const override;
    void encode(const TBitmap& raster, const std::any& carried, const EncodeOptions& options,
                ByteSink& sink) const override;
    // libjpeg's largest side (JPEG_MAX_DIMENSION).
    std::int32_t max_side() const override { return 65500; }

private:
    JpegSettings settings_;
};

std::unique_ptr<const ImageCodec> make_jpeg_codec(const CodecContext& context);

}  // namespace fv
