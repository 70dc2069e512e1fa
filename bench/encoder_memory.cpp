// What an encoder takes beside the raster while it works: a picture of the
// size given is encoded once (or COUNT times, one after the other) in a
// process of its own, and the growth of the peak resident memory over what
// the raster alone took is printed, in MB and in bytes per pixel, with the
// resident memory left after the last encode.
//   encoder_memory heic|avif|jpg|webp|jxl WIDTH HEIGHT [COUNT]
#include "codec/image_codec.h"
#include "formats/format_table.h"
#include "platform/byte_sink.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace {

// The process's resident memory in kB: now (VmRSS) or at its peak (VmHWM).
long status_kb(const char* field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::string(field).size() + 1);
    }
    return 0;
}

// Gradients with fine noise, so that the encoder has detail to work on, as in a photo.
fv::TBitmap photo_like(std::int32_t width, std::int32_t height)
{
    fv::TBitmap picture;
    picture.allocate(fv::PixelFormat::bits24, width, height);
    std::uint32_t noise = 12345;
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = picture.row(y);
        for (std::int32_t x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const auto grain = static_cast<int>(noise >> 28);
            row[3 * x] = static_cast<std::uint8_t>(x * 255 / width + grain);
            row[3 * x + 1] = static_cast<std::uint8_t>(y * 255 / height + grain);
            row[3 * x + 2] = static_cast<std::uint8_t>((x + y) * 127 / (width + height) + grain);
        }
    }
    return picture;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s heic|avif|jpg|webp|jxl WIDTH HEIGHT [COUNT]\n", argv[0]);
        return 2;
    }
    const std::string format = argv[1];
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    const int count = argc > 4 ? std::atoi(argv[4]) : 1;
    const fv::FormatTable& table = fv::format_table();
    const std::optional<std::size_t> row = fv::format_named(table, format, true);
    if (!row) {
        std::fprintf(stderr, "no format %s\n", format.c_str());
        return 2;
    }
    const std::unique_ptr<const fv::ImageCodec> codec = table[*row].create(fv::CodecContext{});
    const fv::TBitmap picture = photo_like(width, height);
    const long before = status_kb("VmHWM:");
    std::size_t bytes = 0;
    for (int k = 0; k < count; ++k) {
        fv::ByteSink sink;
        codec->encode(picture, {}, fv::EncodeOptions{}, sink);
        bytes = sink.take().size();
    }
    const long grown = status_kb("VmHWM:") - before;
    const double pixels = static_cast<double>(width) * height;
    std::printf("%s %d x %d: %zu bytes, peak +%.1f MB (%.1f bytes a pixel), %ld MB resident after %d\n",
                format.c_str(), width, height, bytes, grown / 1024.0, grown * 1024.0 / pixels,
                status_kb("VmRSS:") / 1024, count);
    return 0;
}
