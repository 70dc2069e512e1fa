/*
 * Lists the supported formats and ties each one's extensions to its type flag, codec factory and
 * signature check. ResizeRun creates one codec per row and later finds it by the row's index.
 */
#include "formats/codec_table.h"

#include "bmp/bmp.h"
#include "formats/signatures.h"
#include "gif/gif_codec.h"
#include "heif/heif_codec.h"
#include "jpeg/jpeg_codec.h"
#include "jxl/jxl_codec.h"
#include "png/png_codec.h"
#include "webp/webp_codec.h"

namespace fv {

namespace {

template <class Codec>
std::unique_ptr<const ImageCodec> make_codec(const CodecContext&)
{
    // For codecs that need nothing from the context.
    return std::make_unique<Codec>();
}

}  // namespace

const CodecTable& default_codec_table()
{
    // Built once, on the first call. Extensions must be lower case, because codec_for lowers the
    // path's before comparing.
    static const CodecTable table{
        {{".jpg", ".jpeg", ".jpe", ".jfif"}, &TypeFlags::jpg, make_jpeg_codec, looks_like_jpeg},
        {{".png"}, &TypeFlags::png, make_codec<PngCodec>, looks_like_png},
        {{".gif"}, &TypeFlags::gif, make_gif_codec, looks_like_gif},
        {{".bmp", ".dib"}, &TypeFlags::bmp, make_codec<BmpCodec>, looks_like_bmp},
        {{".heic", ".heif", ".hif"}, &TypeFlags::heic, make_heic_codec, looks_like_heic},
        {{".avif"}, &TypeFlags::avif, make_avif_codec, looks_like_avif},
        {{".webp"}, &TypeFlags::webp, make_webp_codec, looks_like_webp},
        {{".jxl"}, &TypeFlags::jxl, make_jxl_codec, looks_like_jxl},
    };
    return table;
}

}  // namespace fv
