#include "codecs/codec_table.h"

#include "engine/bmp.h"
#include "jpeg/jpeg_codec.h"
#include "png/png_io.h"

namespace fv {

namespace {

template <class Codec>
std::unique_ptr<ImageCodec> make_codec(const CodecContext&)
{
    return std::make_unique<Codec>();
}

}  // namespace

const CodecTable& default_codec_table()
{
    static const CodecTable table{
        {{".jpg", ".jpeg"}, make_jpeg_codec},
        {{".png"}, make_codec<PngCodec>},
        {{".bmp"}, make_codec<BmpCodec>},
    };
    return table;
}

}  // namespace fv
