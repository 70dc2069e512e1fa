// Reads and writes JPEG and PNG files straight through libjpeg's and
// libpng's own simple interfaces, as evidence apart from our codecs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fv::test {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // red, green, blue per pixel, top row first
    bool progressive = false;       // JPEG only
};

void write_jpeg(const std::string& path, const RgbImage& image, bool progressive);
RgbImage read_jpeg(const std::string& path);

void write_png(const std::string& path, const RgbImage& image);
RgbImage read_png(const std::string& path);

}  // namespace fv::test
