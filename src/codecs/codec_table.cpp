#include "codecs/codec_table.h"

#include "engine/bmp.h"
#include "heif/heif_codec.h"
#include "jpeg/jpeg_codec.h"

namespace fv {

namespace {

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
        {{".bmp"}, &TypeFlags::bmp, make_codec<BmpCodec>},
        {{".heic", ".heif", ".hif"}, &TypeFlags::heic, make_heic_codec},
        {{".avif"}, &TypeFlags::avif, make_avif_codec},
    };
    return table;
}

}  // namespace fv
