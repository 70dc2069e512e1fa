/*
 * Holds one picture between libpng and a raster. Reading runs LoadPngStream, which fills the
 * fields and pixels_ from a PngDecoder, and then CopyToRaster, which lays those pixels into a
 * bitmap. Writing runs TakeFromRaster, which fills the same fields from a bitmap, and then a save
 * function; the three save functions all end in SavePngStream. Colour samples in pixels_ are red
 * first and those in the raster blue first, so red and blue trade places in both directions.
 */
#include "png/png_image.h"

#include "pixels/red_first.h"
#include "pixels/row_sinks.h"
#include "platform/file_io.h"
#include "png/png_decoder.h"
#include "png/png_writer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <strings.h>

namespace fv {

void TPngImage::LoadPngFile(const std::string& path) { LoadPngStream(read_whole_file(path)); }

void TPngImage::LoadPngStream(std::span<const std::uint8_t> file)
{
    PngDecoder decoder(file);
    width_ = decoder.width();
    height_ = decoder.height();
    bit_depth_ = decoder.bit_depth();
    colour_type_ = decoder.colour_type();
    interlace_method_ = decoder.interlace_method();
    compression_method_ = decoder.compression_method();
    filter_method_ = decoder.filter_method();

    text_list_.clear();
    for (const PngText& text : decoder.texts()) {
        text_list_.push_back(text.key + "=" + text.text);
        // Keywords match in any letter case, so "title" counts as "Title". When a keyword occurs
        // twice the later chunk wins, while text_list_ keeps both.
        if (::strcasecmp(text.key.c_str(), "Title") == 0)
            title_ = text.text;
        else if (::strcasecmp(text.key.c_str(), "Author") == 0)
            author_ = text.text;
        else if (::strcasecmp(text.key.c_str(), "Description") == 0)
            description_ = text.text;
    }
    const Rgb background = decoder.background().value_or(Rgb{});
    has_background_ = decoder.background().has_value();
    // Red 0x11, green 0x22 and blue 0x33 pack to 0x332211. Without a background the value is 0,
    // the same as black, so only has_background_ tells the two apart.
    background_colour_ = background.red | (std::uint32_t{background.green} << 8) | (std::uint32_t{background.blue} << 16);
    file_gamma_ = decoder.file_gamma();
    screen_gamma_ = png_screen_gamma;
    palette_count_ = 0;
    // The palette is kept only when the pixels stay indices of one byte each. With expand_ on, the
    // rows hold colours and palette_count_ stays 0, which also keeps CopyToRaster from setting a
    // colour table.
    if (colour_type_ == PNG_COLOR_TYPE_PALETTE && !expand_ && bit_depth_ == 8) {
        for (const png_color& colour : decoder.palette())
            palette_[palette_count_++] = {colour.red, colour.green, colour.blue};
    }

    // The row size, channel and pass counts are asked for only after start, because they depend on
    // the expansion requested here. The buffer is sized from them, so allocate has to follow.
    decoder.start({.expand = expand_, .blue_first = false});
    pass_count_ = decoder.passes();
    row_bytes_ = decoder.row_bytes();
    channels_ = decoder.channels();
    pixels_.allocate(height_, row_bytes_);
    if (!pixels_.empty())
        decoder.read_image(pixels_.rows());
    // Metadata and modification time are taken after finish, since their chunks may stand behind
    // the image data. The texts gathered further up come only from the chunks before it.
    decoder.finish();
    metadata_ = decoder.metadata();
    modification_time_ = decoder.modification_time();
}

void TPngImage::CopyToRaster(TBitmap& raster, std::int32_t x, std::int32_t y) const
{
    constexpr std::int64_t int_max = std::numeric_limits<std::int32_t>::max();
    if (x < 0 || y < 0)
        throw std::invalid_argument("CopyToRaster: negative position");
    // The sums are made in 64 bits so that they cannot wrap: y = 2147483647 with a height of 1
    // gives 2147483648, which is above int_max and is refused. Both edges are checked before the
    // raster is touched.
    const std::int64_t bottom = static_cast<std::int64_t>(y) + height_;
    const std::int64_t right = static_cast<std::int64_t>(x) + width_;
    if (height_ > int_max || bottom > int_max)
        throw Error(PngFailure::image_too_high);
    if (width_ > int_max || right > int_max)
        throw Error(PngFailure::image_too_wide);

    // Four channels also become bits24, because laying the pixels over the background uses up
    // their alpha.
    const PixelFormat format = channels_ == 1 ? PixelFormat::bits8
                               : channels_ == 2 ? PixelFormat::bits16
                                                : PixelFormat::bits24;
    // An empty raster takes its format first: growing then converting would
    // give the same white, only slower.
    if (raster.empty())
        raster.set_pixel_format(format);
    // One resize for both sides: the same pixels as growing the height, then
    // the width, without a passing raster that has rows but no columns.
    raster.set_size(std::max(raster.width(), static_cast<std::int32_t>(right)),
                    std::max(raster.height(), static_cast<std::int32_t>(bottom)));
    // Converts a raster that already held pixels in another format. One that came in empty has
    // this format by now.
    raster.set_pixel_format(format);
    if (channels_ == 1 && palette_count_ > 0) {
        std::vector<ColourEntry> table;
        // The raster's table entries are blue first, the reverse of palette_, with a fourth byte
        // of 0.
        for (std::size_t i = 0; i < palette_count_; ++i)
            table.push_back({palette_[i].blue, palette_[i].green, palette_[i].red, 0});
        raster.set_colour_table(std::move(table));
    }
    raster.set_transparent(has_background_);
    if (pixels_.empty())
        return;

    const auto columns = static_cast<std::size_t>(width_);
    const auto samples = static_cast<std::size_t>(channels_);
    // Undoes the packing done in LoadPngStream: each cast keeps the low eight bits, so 0x332211
    // gives back 0x11, 0x22 and 0x33.
    const Rgb background = has_background_ ? Rgb{static_cast<std::uint8_t>(background_colour_),
                                                 static_cast<std::uint8_t>(background_colour_ >> 8),
                                                 static_cast<std::uint8_t>(background_colour_ >> 16)}
                                           : Rgb{255, 255, 255};
    for (std::uint32_t r = 0; r < height_; ++r) {
        std::uint8_t* out = raster.row(y + static_cast<std::int32_t>(r)) + samples * static_cast<std::size_t>(x);
        if (channels_ <= 2)
            std::memcpy(out, pixels_.row(r), columns * samples);
        else if (channels_ == 3)
            swap_red_blue(pixels_.row(r), out, columns, 3);
        else
            lay_over_background(pixels_.row(r), out, columns, background, ColourOrder::red_first);
    }
}

void TPngImage::TakeFromRaster(const TBitmap& raster)
{
    // Drops what an earlier picture left behind, so that its palette and colour profile are not
    // written with this one. Author, title, description and software stay, so they can be set
    // before or after this call.
    palette_count_ = 0;
    metadata_ = {};
    switch (raster.pixel_format()) {
    case PixelFormat::bits8: {
        colour_type_ = PNG_COLOR_TYPE_GRAY;
        channels_ = 1;
        const auto& table = raster.colour_table();
        // palette_ has 256 places, as many as a byte can index; further table entries are ignored.
        palette_count_ = std::min<std::size_t>(table.size(), palette_.size());
        bool gray_ramp = true;
        for (std::size_t i = 0; i < palette_count_; ++i) {
            palette_[i] = {table[i].red, table[i].green, table[i].blue};
            // The table is a gray ramp when entry i is the colour (i, i, i), since then an index
            // is its own gray level. A table of black and white fails at i = 1, where 255 is not
            // 1, and the picture is written with a palette. An empty table passes as gray.
            gray_ramp = gray_ramp && table[i].red == i && table[i].green == i && table[i].blue == i;
        }
        if (!gray_ramp)
            colour_type_ = PNG_COLOR_TYPE_PALETTE;
        break;
    }
    case PixelFormat::bits24:
        colour_type_ = PNG_COLOR_TYPE_RGB;
        channels_ = 3;
        break;
    case PixelFormat::bits32:
        // Only a raster that holds alpha in its fourth byte is written with it.
        if (!raster.transparent())
            throw Error(PngFailure::unsupported_format);
        colour_type_ = PNG_COLOR_TYPE_RGB_ALPHA;
        channels_ = 4;
        break;
    default:
        throw Error(PngFailure::unsupported_format);
    }
    // libpng refuses a zero side in IHDR; say so before a file is created.
    if (raster.empty())
        throw Error(PngFailure::empty_image);

    width_ = static_cast<std::uint32_t>(raster.width());
    height_ = static_cast<std::uint32_t>(raster.height());
    bit_depth_ = 8;
    // Rows are packed without padding: 5 pixels of 3 channels take 15 bytes. The copy goes row by
    // row because the raster may space its rows differently.
    row_bytes_ = static_cast<std::size_t>(width_) * static_cast<std::size_t>(channels_);
    pixels_.allocate(height_, row_bytes_);

    for (std::uint32_t r = 0; r < height_; ++r) {
        const std::uint8_t* in = raster.row(static_cast<std::int32_t>(r));
        if (channels_ == 1)
            std::memcpy(pixels_.row(r), in, width_);
        else
            swap_red_blue(in, pixels_.row(r), width_, channels_);
    }
}

// The argument is encoded in full before write_file_atomically is entered, so an encoding failure
// never touches path.
void TPngImage::SavePngFile(const std::string& path) { write_file_atomically(path, SavePngBytes()); }

std::vector<std::uint8_t> TPngImage::SavePngBytes()
{
    ByteSink sink;
    SavePngStream(sink);
    return sink.take();
}

void TPngImage::SavePngStream(ByteSink& sink)
{
    PngWriteRequest request;
    request.width = width_;
    request.height = height_;
    request.bit_depth = bit_depth_;
    request.colour_type = colour_type_;
    request.interlace_method = interlace_method_;
    request.compression_method = compression_method_;
    request.filter_method = filter_method_;
    request.compression_level = compression_level_;
    request.filter_set = filter_set_;
    // A gray ramp fills palette_ too, but its colour type is gray and the table says nothing new,
    // so it is left out.
    if (colour_type_ == PNG_COLOR_TYPE_PALETTE) {
        for (std::size_t i = 0; i < palette_count_; ++i)
            request.palette.push_back({palette_[i].red, palette_[i].green, palette_[i].blue});
    }
    request.texts = {{"Author", author_}, {"Description", description_}, {"Software", software_}, {"Title", title_}};
    request.metadata = metadata_;
    // The row pointers lead into pixels_, which has to stay unchanged until write_png returns.
    request.rows = pixels_.rows();
    write_png(request, sink);
}

}  // namespace fv
