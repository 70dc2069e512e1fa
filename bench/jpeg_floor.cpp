// The floor of what a JPEG shrinker on libjpeg can take: decode at full size,
// keep every n-th pixel (the cheapest sampling there is), encode at quality
// 90, progressive when the source is, as verkleinern must write it (libjpeg
// then holds the result's coefficients and codes every scan twice, its
// Huffman tables made for each). Nothing is written; the encoded bytes are
// only counted. With --baseline every result is baseline, which a
// progressive source's result may not be: cheaper than any shrinker that
// keeps the source's progression can be.
//   jpeg_floor [--baseline] PERCENT FILE...
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <jpeglib.h>

namespace {

// A file that can't be opened gives an empty vector, with no error raised here.
std::vector<unsigned char> read_file(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

unsigned long shrink(const std::vector<unsigned char>& file, int percent, bool baseline)
{
    jpeg_decompress_struct in{};
    jpeg_error_mgr in_errors{};
    in.err = jpeg_std_error(&in_errors);
    jpeg_create_decompress(&in);
    jpeg_mem_src(&in, file.data(), file.size());
    jpeg_read_header(&in, TRUE);
    const bool progressive = jpeg_has_multiple_scans(&in) != FALSE;
    in.out_color_space = JCS_RGB;
    jpeg_start_decompress(&in);
    const JDIMENSION width = in.output_width, height = in.output_height;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
    while (in.output_scanline < height) {
        JSAMPROW row = pixels.data() + static_cast<std::size_t>(in.output_scanline) * width * 3;
        jpeg_read_scanlines(&in, &row, 1);
    }
    jpeg_finish_decompress(&in);
    jpeg_destroy_decompress(&in);

    const JDIMENSION target_width = width * percent / 100, target_height = height * percent / 100;
    std::vector<unsigned char> target(static_cast<std::size_t>(target_width) * target_height * 3);
    for (JDIMENSION y = 0; y < target_height; ++y)
        for (JDIMENSION x = 0; x < target_width; ++x)
            for (int c = 0; c < 3; ++c)
                target[(static_cast<std::size_t>(y) * target_width + x) * 3 + c] =
                    pixels[(static_cast<std::size_t>(y * height / target_height) * width + x * width / target_width) * 3 + c];

    jpeg_compress_struct out{};
    jpeg_error_mgr out_errors{};
    out.err = jpeg_std_error(&out_errors);
    jpeg_create_compress(&out);
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&out, &bytes, &size);
    out.image_width = target_width;
    out.image_height = target_height;
    out.input_components = 3;
    out.in_color_space = JCS_RGB;
    jpeg_set_defaults(&out);
    jpeg_set_quality(&out, 90, TRUE);
    if (progressive && !baseline)
        jpeg_simple_progression(&out);
    jpeg_start_compress(&out, TRUE);
    while (out.next_scanline < target_height) {
        JSAMPROW row = target.data() + static_cast<std::size_t>(out.next_scanline) * target_width * 3;
        jpeg_write_scanlines(&out, &row, 1);
    }
    jpeg_finish_compress(&out);
    jpeg_destroy_compress(&out);
    std::free(bytes);
    return size;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool baseline = argc > 1 && std::strcmp(argv[1], "--baseline") == 0;
    const int first = baseline ? 2 : 1;
    if (argc < first + 2) {
        std::fprintf(stderr, "usage: jpeg_floor [--baseline] PERCENT FILE...\n");
        return 2;
    }
    const int percent = std::atoi(argv[first]);
    unsigned long total = 0;
    for (int i = first + 1; i < argc; ++i)
        total += shrink(read_file(argv[i]), percent, baseline);
    std::printf("%lu bytes encoded\n", total);
    return 0;
}
