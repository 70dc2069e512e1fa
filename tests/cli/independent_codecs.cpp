/*
 * Converts between RgbImage, tightly packed rows of three bytes per pixel, and JPEG or PNG files
 * on disk. The JPEG pair drives libjpeg row by row on a stdio file opened here, while the PNG pair
 * hands libpng the path and the whole buffer. Files that cannot be opened and errors libpng
 * reports end in std::runtime_error; libjpeg errors go to its own handler.
 */
#include "independent_codecs.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>

namespace fv::test {

namespace {

// unique_ptr skips its deleter for null, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File open(const std::string& path, const char* mode)
{
    File file(std::fopen(path.c_str(), mode));
    if (!file)
        throw std::runtime_error("cannot open " + path);
    return file;
}

}  // namespace

// Test images are valid, so libjpeg's default error handler (which exits) never fires.
void write_jpeg(const std::string& path, const RgbImage& image, bool progressive)
{
    File file = open(path, "wb");
    jpeg_compress_struct info{};
    jpeg_error_mgr err{};
    // The error handler must be in place before jpeg_create_compress, which may already report
    // through it.
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file.get());
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Defaults depend on in_color_space, so it is set first; quality and progression come after,
    // because this call would reset them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.rgb.data() + info.next_scanline * image.width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
}

RgbImage read_jpeg(const std::string& path)
{
    File file = open(path, "rb");
    jpeg_decompress_struct info{};
    jpeg_error_mgr err{};
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file.get());
    jpeg_read_header(&info, TRUE);
    // jpeg_read_header picks a default output space, so the choice of RGB has to follow it and
    // precede jpeg_start_decompress.
    info.out_color_space = JCS_RGB;
    RgbImage image;
    image.progressive = jpeg_has_multiple_scans(&info);
    jpeg_start_decompress(&info);
    image.width = static_cast<int>(info.output_width);
    image.height = static_cast<int>(info.output_height);
    image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.rgb.data() + info.output_scanline * image.width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return image;
}

void write_png(const std::string& path, const RgbImage& image)
{
    png_image info{};
    info.version = PNG_IMAGE_VERSION;
    info.width = static_cast<png_uint_32>(image.width);
    info.height = static_cast<png_uint_32>(image.height);
    info.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&info, path.c_str(), 0, image.rgb.data(), 0, nullptr))
        throw std::runtime_error(std::string("png write: ") + info.message);
}

RgbImage read_png(const std::string& path)
{
    png_image info{};
    info.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&info, path.c_str()))
        throw std::runtime_error(std::string("png read: ") + info.message);
    // The begin call has filled in the file's own format; overwriting it makes libpng convert, and
    // PNG_IMAGE_SIZE below then counts three bytes per pixel.
    info.format = PNG_FORMAT_RGB;
    RgbImage image;
    image.width = static_cast<int>(info.width);
    image.height = static_cast<int>(info.height);
    image.rgb.resize(PNG_IMAGE_SIZE(info));
    // With no background given, transparent pixels are blended onto the buffer, which resize has
    // filled with zeros, that is black.
    if (!png_image_finish_read(&info, nullptr, image.rgb.data(), 0, nullptr))
        throw std::runtime_error(std::string("png read: ") + info.message);
    return image;
}

}  // namespace fv::test
