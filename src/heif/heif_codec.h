// The run's HEIF codec: HEIC and AVIF files read through libheif, the
// primary picture as a viewer shows it, and results written in the
// compression the codec was made for.
#pragma once

#include "codec/image_codec.h"
#include "heif/heif_encoder.h"
#include "heif/heif_library.h"

#include <cstdint>
#include <memory>

namespace fv {

class HeifCodec final : public ImageCodec {
public:
    explicit HeifCodec(HeifCompression compression) : compression_(compression) {}

    // Reads HEIC and AVIF alike, whatever the codec writes. Grids come whole,
    // clap, irot and imir applied (so the orientation is 1), 10 and 12 bits
    // rounded to 8, alpha as BGRA, nclx colours in sRGB.
    std::unique_ptr<ImageReader> open(std::span<const std::uint8_t> file, const DecodeLimits& limits) const override;
    // 24-bit rasters in colour, 32-bit transparent ones with alpha; an EXIF
    // orientation other than 1 becomes irot/imir, and the EXIF then says 1.
    void encode(const TBitmap& raster, const std::any& carried, const EncodeOptions& options,
                ByteSink& sink) const override;
    // x265 and aom hold several copies of the picture in their own planes
    // while they encode it.
    std::int64_t encode_pixels(std::int32_t width, std::int32_t height) const override;

private:
    HeifLibrary library_;
    HeifCompression compression_;
};

std::unique_ptr<const ImageCodec> make_heic_codec(const CodecContext& context);

}  // namespace fv
