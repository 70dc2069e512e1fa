// Independent evidence for the JPEG tests: files made and read by libjpeg
// itself, without the code under test.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <utility>
#include <vector>

#include <jpeglib.h>

namespace fv::test {

struct LibjpegImage {
    int width = 0;
    int height = 0;
    int components = 0;
    bool multiple_scans = false;
    bool saw_adobe_marker = false;
    J_COLOR_SPACE colour_space = JCS_UNKNOWN;
    std::vector<std::uint8_t> pixels;  // rows of width × components, no padding

    const std::uint8_t* at(int x, int y) const
    {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * components;
    }
};

struct EncodeOptions {
    J_COLOR_SPACE input = JCS_RGB;
    int components = 3;
    // The file's colour space; JCS_UNKNOWN keeps libjpeg's choice.
    J_COLOR_SPACE file_space = JCS_UNKNOWN;
    bool progressive = false;
    bool adobe_marker = true;  // false drops the one libjpeg writes for CMYK and YCCK
    int quality = 95;
    // Written after the header: (marker code, data) in this order, and a
    // profile through libjpeg's own splitting into APP2 segments.
    std::vector<std::pair<int, std::vector<std::uint8_t>>> markers{};
    std::vector<std::uint8_t> icc_profile{};
};

// Helper failures are test bugs; libjpeg's default handler reports and exits.
inline std::vector<std::uint8_t> libjpeg_encode(int width, int height, std::span<const std::uint8_t> pixels,
                                                const EncodeOptions& options = {})
{
    jpeg_compress_struct info{};
    jpeg_error_mgr err{};
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = options.components;
    info.in_color_space = options.input;
    jpeg_set_defaults(&info);
    if (options.file_space != JCS_UNKNOWN)
        jpeg_set_colorspace(&info, options.file_space);
    if (!options.adobe_marker)
        info.write_Adobe_marker = FALSE;
    jpeg_set_quality(&info, options.quality, TRUE);
    if (options.progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    for (const auto& [code, data] : options.markers)
        jpeg_write_marker(&info, code, data.data(), static_cast<unsigned>(data.size()));
    if (!options.icc_profile.empty())
        jpeg_write_icc_profile(&info, options.icc_profile.data(), static_cast<unsigned>(options.icc_profile.size()));
    const std::size_t row_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(options.components);
    while (info.next_scanline < info.image_height) {
        auto row = const_cast<JSAMPROW>(pixels.data() + info.next_scanline * row_bytes);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<std::uint8_t> bytes(out, out + size);
    jpeg_destroy_compress(&info);
    std::free(out);
    return bytes;
}

// Decodes to RGB (or gray for gray files, unless rgb_always), libjpeg's defaults otherwise.
inline LibjpegImage libjpeg_decode(std::span<const std::uint8_t> bytes, bool rgb_always = false)
{
    jpeg_decompress_struct info{};
    jpeg_error_mgr err{};
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    LibjpegImage image;
    image.multiple_scans = jpeg_has_multiple_scans(&info) != FALSE;
    image.saw_adobe_marker = info.saw_Adobe_marker != FALSE;
    image.colour_space = info.jpeg_color_space;
    if (rgb_always)
        info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    image.width = static_cast<int>(info.output_width);
    image.height = static_cast<int>(info.output_height);
    image.components = info.output_components;
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * image.components);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.pixels.data() + static_cast<std::size_t>(info.output_scanline) * image.width * image.components;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return image;
}

// The APPn and COM segments of a file in order, as libjpeg reads them, and
// the ICC profile libjpeg puts together from them (empty when there is none).
struct LibjpegMarkers {
    std::vector<std::pair<int, std::vector<std::uint8_t>>> segments;
    std::vector<std::uint8_t> icc_profile{};

    std::vector<std::vector<std::uint8_t>> of(int code) const
    {
        std::vector<std::vector<std::uint8_t>> found;
        for (const auto& [c, data] : segments)
            if (c == code)
                found.push_back(data);
        return found;
    }
};

inline LibjpegMarkers libjpeg_markers(std::span<const std::uint8_t> bytes)
{
    jpeg_decompress_struct info{};
    jpeg_error_mgr err{};
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    for (int code = JPEG_APP0; code <= JPEG_APP0 + 15; ++code)
        jpeg_save_markers(&info, code, 0xFFFF);
    jpeg_save_markers(&info, JPEG_COM, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    LibjpegMarkers markers;
    for (jpeg_saved_marker_ptr m = info.marker_list; m != nullptr; m = m->next)
        markers.segments.emplace_back(m->marker, std::vector<std::uint8_t>(m->data, m->data + m->data_length));
    JOCTET* profile = nullptr;
    unsigned int length = 0;
    if (jpeg_read_icc_profile(&info, &profile, &length)) {
        markers.icc_profile.assign(profile, profile + length);
        std::free(profile);
    }
    jpeg_destroy_decompress(&info);
    return markers;
}

// A smooth picture with a different ramp in each channel, so that swapped
// channels, shifted rows or flipped images all show.
inline std::vector<std::uint8_t> ramp_pixels(int width, int height, int components = 3)
{
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int values[3] = {x * 255 / (width - 1), y * 255 / (height - 1), 60 + (x + y) % 40};
            for (int c = 0; c < components; ++c)
                pixels.push_back(static_cast<std::uint8_t>(values[c]));
        }
    return pixels;
}

}  // namespace fv::test
