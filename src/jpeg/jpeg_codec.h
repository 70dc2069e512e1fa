// The run's JPEG codec: one TJPEGImage serves every file, so the progressive
// setting of a loaded file carries over to the next save.
#pragma once

#include "engine/image_codec.h"
#include "jpeg/jpeg_image.h"

#include <memory>
#include <string>

namespace fv {

class JpegCodec final : public ImageCodec {
public:
    explicit JpegCodec(const CodecContext& context = {});

    // Loads the file and gives its picture, at full size, to raster.
    void decode(const std::string& path, TBitmap& raster) override;
    // Takes raster and saves it; the file is created before encoding.
    void encode(const TBitmap& raster, const std::string& path) override;

    TJPEGImage& image() noexcept { return image_; }

private:
    TJPEGImage image_;
};

std::unique_ptr<ImageCodec> make_jpeg_codec(const CodecContext& context);

}  // namespace fv
