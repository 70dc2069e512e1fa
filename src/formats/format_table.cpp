/*
 * Builds the one table of image formats that the rest of the program reads, and hands it out by
 * reference. Each row joins a format's names, extensions and window items to two functions: one
 * that makes its codec and one that tests a file's first bytes. The codec makers come from the
 * format folders, or from the small template below where the codec needs no context. Code
 * elsewhere refers to a format by its row's position, so the order of the rows is part of the
 * data.
 */
#include "formats/format_table.h"

#include "avif/avif_codec.h"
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

// Fits a codec with a default constructor to the signature that FormatRow::create expects; the
// context is accepted and ignored. A codec that needs something from the context must have its own
// maker, as the JPEG row does.
template <class Codec>
std::unique_ptr<const ImageCodec> make_codec(const CodecContext&)
{
    // The pointer converts to one to the const base class on return, so Codec must derive publicly
    // from ImageCodec, and deleting it later relies on a virtual destructor there.
    return std::make_unique<Codec>();
}

}  // namespace

// The order is the folder search's and the type lists'; "Save as" has its own.
const FormatTable& format_table()
{
    // Built on the first call, and only once even if several threads make that call together.
    // Fields a row leaves out keep their defaults, so every row here has holds.written true.
    // Sorting by save_as_place gives jpg, png, webp, avif, heic, jxl, bmp, gif, which is rows 0,
    // 1, 6, 5, 4, 7, 3, 2. A TypeSelection stores row numbers below max_formats (32), so a row
    // inserted in the middle shifts the meaning of those after it, and a row past that limit could
    // not be chosen singly.
    static const FormatTable table{
        {.name = "jpg",
         .aliases = {"jpeg"},
         .extensions = {".jpg", ".jpeg", ".jpe", ".jfif"},
         .mime_types = {"image/jpeg"},
         .caption = "&JPEG",
         .save_as_item = "SaveAsJpg1",
         .save_as_place = 0,
         .type_box = "CheckBox2",
         .type_caption = "JPG",
         .holds = {.orientation = true, .colour_profile = true, .exif_xmp = true, .lossy = true},
         .create = make_jpeg_codec,
         .looks_like = looks_like_jpeg},
        {.name = "png",
         .extensions = {".png"},
         .mime_types = {"image/png"},
         .caption = "&PNG",
         .save_as_item = "SaveAsPng1",
         .save_as_place = 1,
         .type_box = "CheckBox3",
         .type_caption = "PNG",
         .holds = {.alpha = true,
                   .orientation = true,
                   .colour_profile = true,
                   .exif_xmp = true,
                   .lossless = true,
                   .animation = true},
         .create = make_codec<PngCodec>,
         .looks_like = looks_like_png},
        {.name = "gif",
         .extensions = {".gif"},
         .mime_types = {"image/gif"},
         .caption = "&GIF",
         .save_as_item = "SaveAsGif1",
         .save_as_place = 7,
         .type_box = "CheckBox4",
         .type_caption = "GIF",
         .holds = {.lossless = true, .animation = true},
         .create = make_gif_codec,
         .looks_like = looks_like_gif},
        {.name = "bmp",
         .extensions = {".bmp", ".dib"},
         .mime_types = {"image/bmp"},
         .caption = "&BMP",
         .save_as_item = "SaveAsBmp1",
         .save_as_place = 6,
         .type_box = "CheckBox5",
         .type_caption = "BMP",
         .holds = {.lossless = true},
         .create = make_codec<BmpCodec>,
         .looks_like = looks_like_bmp},
        {.name = "heic",
         .aliases = {"heif", "hif"},
         .extensions = {".heic", ".heif", ".hif"},
         .mime_types = {"image/heic", "image/heif"},
         .caption = "&HEIC",
         .save_as_item = "SaveAsHeic1",
         .save_as_place = 4,
         .type_box = "CheckBox10",
         .holds = {.alpha = true, .orientation = true, .colour_profile = true, .exif_xmp = true, .lossy = true},
         .create = make_heic_codec,
         .looks_like = looks_like_heic},
        {.name = "avif",
         .extensions = {".avif"},
         .mime_types = {"image/avif"},
         .caption = "&AVIF",
         .save_as_item = "SaveAsAvif1",
         .save_as_place = 3,
         .type_box = "CheckBox10",
         .holds = {.alpha = true,
                   .orientation = true,
                   .colour_profile = true,
                   .exif_xmp = true,
                   .lossy = true,
                   .animation = true},
         .create = make_avif_codec,
         .looks_like = looks_like_avif},
        {.name = "webp",
         .extensions = {".webp"},
         .mime_types = {"image/webp"},
         .caption = "&WebP",
         .save_as_item = "SaveAsWebp1",
         .save_as_place = 2,
         .type_box = "CheckBox10",
         .holds = {.alpha = true,
                   .orientation = true,
                   .colour_profile = true,
                   .exif_xmp = true,
                   .lossy = true,
                   .lossless = true,
                   .animation = true},
         .create = make_webp_codec,
         .looks_like = looks_like_webp},
        {.name = "jxl",
         .extensions = {".jxl"},
         .mime_types = {"image/jxl"},
         .caption = "JPEG &XL",
         .save_as_item = "SaveAsJxl1",
         .save_as_place = 5,
         .type_box = "CheckBox10",
         .holds = {.alpha = true,
                   .orientation = true,
                   .colour_profile = true,
                   .exif_xmp = true,
                   .lossy = true,
                   .lossless = true,
                   .animation = true},
         .create = make_jxl_codec,
         .looks_like = looks_like_jxl},
    };
    // The reference stays valid until static objects are destroyed at exit, and the table is
    // const, so row numbers and references to rows hold for the whole run.
    return table;
}

}  // namespace fv
