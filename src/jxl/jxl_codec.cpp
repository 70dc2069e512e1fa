/*
 * Connects the codec interface to the JPEG XL reader and writer, turning what a source left in
 * carried into the lossless flag for stills and animations.
 */
#include "jxl/jxl_codec.h"

#include "jxl/jxl_reader.h"
#include "jxl/jxl_writer.h"

namespace fv {

std::unique_ptr<ImageReader> JxlCodec::open(std::span<const std::uint8_t> file, const DecodeLimits& limits) const
{
    // The constructor already walks the headers and metadata, so a bad signature throws here;
    // pixels wait for a read.
    return std::make_unique<JxlReader>(file, limits);
}

void JxlCodec::encode(const TBitmap& raster, const std::any& carried, const EncodeOptions& options,
                      ByteSink& sink) const
{
    // The pointer form of any_cast gives null for an empty or foreign value instead of throwing,
    // so such pictures are encoded as lossy.
    const auto* source = std::any_cast<JxlCarried>(&carried);
    sink.write(encode_jxl(raster, source != nullptr && source->lossless, options));
}

std::unique_ptr<AnimationEncoder> JxlCodec::encode_animation(const AnimationStart& start, const std::any& carried,
                                                             const EncodeOptions& options) const
{
    const auto* source = std::any_cast<JxlCarried>(&carried);
    return jxl_animation(start, source != nullptr && source->lossless, options);
}

std::unique_ptr<const ImageCodec> make_jxl_codec(const CodecContext&) { return std::make_unique<JxlCodec>(); }

}  // namespace fv
