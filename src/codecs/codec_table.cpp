/*
 * Maps file extensions and type flags to factories that make the codecs. The table is built at the
 * first call and the same one is returned by reference from then on. It holds no codec itself: one
 * is made when a row's factory is called with a CodecContext.
 */
#include "codecs/codec_table.h"

#include "engine/bmp.h"
#include "gif/gif_codec.h"
#include "heif/heif_codec.h"
#include "jpeg/jpeg_codec.h"
#include "jxl/jxl_codec.h"
#include "png/png_codec.h"
#include "webp/webp_codec.h"

namespace fv {

namespace {

// Gives a default-constructible codec the signature a row's create needs; the context is accepted
// but not used.
template <class Codec>
std::unique_ptr<const ImageCodec> make_codec(const CodecContext&)
{
    return std::make_unique<Codec>();
}

}  // namespace

const CodecTable& default_codec_table()
{
    // The order is the order in which a folder's files are collected.
    static const CodecTable table{
        {{".jpg", ".jpeg"}, &TypeFlags::jpg, make_jpeg_codec},
        {{".png"}, &TypeFlags::png, make_codec<PngCodec>},
        {{".gif"}, &TypeFlags::gif, make_gif_codec},
        {{".bmp"}, &TypeFlags::bmp, make_codec<BmpCodec>},
        {{".heic", ".heif", ".hif"}, &TypeFlags::heic, make_heic_codec},
        {{".avif"}, &TypeFlags::avif, make_avif_codec},
        {{".webp"}, &TypeFlags::webp, make_webp_codec},
        {{".jxl"}, &TypeFlags::jxl, make_jxl_codec},
    };
    return table;
}

}  // namespace fv
