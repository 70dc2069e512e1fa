// The run's JPEG codec: a fresh TJPEGImage for every file, with the
// progressive mode and the metadata of the source carried to the encode of
// its result.
#pragma once

#include "engine/image_codec.h"
#include "jpeg/jpeg_image.h"

#include <memory>
#include <string>

namespace fv {

class JpegCodec final : public ImageCodec {
public:
    explicit JpegCodec(const CodecContext& context = {});

    // Loads the file and gives its picture at full size.
    DecodedImage decode(const std::string& path, PixelBudget& budget) const override;
    // With shrink on load, libjpeg decodes at the smallest of 1/8, 1/4 and 1/2
    // of the size that still leaves twice the target's size in both directions.
    SourceInfo decode_stretched(const std::string& path, PixelBudget& budget, const StretchRequest& request,
                                TBitmap& target) const override;
    void encode(const TBitmap& raster, const SourceInfo& source, ByteSink& sink) const override;

private:
    JpegSettings settings_;
};

std::unique_ptr<const ImageCodec> make_jpeg_codec(const CodecContext& context);

}  // namespace fv
