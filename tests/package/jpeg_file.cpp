// Small JPEGs for the script tests, made and read by libjpeg itself:
//   jpeg_file write PATH WIDTH HEIGHT
//   jpeg_file size PATH         prints "WIDTH HEIGHT"
#include "jpeg/libjpeg_helpers.h"
#include "support/temp_dir.h"

#include <cstdio>
#include <string>
#include <string_view>

int main(int argc, char** argv)
{
    using namespace fv::test;
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "write" && argc == 5) {
        const int width = std::stoi(argv[3]), height = std::stoi(argv[4]);
        write_file(argv[2], libjpeg_encode(width, height, ramp_pixels(width, height)));
        return 0;
    }
    if (command == "size" && argc == 3) {
        const LibjpegImage image = libjpeg_decode(read_file(argv[2]));
        std::printf("%d %d\n", image.width, image.height);
        return 0;
    }
    std::fputs("usage: jpeg_file write PATH WIDTH HEIGHT | jpeg_file size PATH\n", stderr);
    return 2;
}
