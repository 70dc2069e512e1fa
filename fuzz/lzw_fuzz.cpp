// Feeds arbitrary bytes to the LZW decoder alone, as the image data of a
// frame whose size the first two bytes choose.
#include "gif/gif_errors.h"
#include "gif/lzw_decoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const int width = 1 + data[0];
    const int height = 1 + (data[1] & 0x7F);
    const bool interlaced = (data[1] & 0x80) != 0;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height), 0xEE);
    fv::GifReadStream stream({data + 2, size - 2});
    try {
        fv::TLZWDecoder(stream, nullptr).Decode(pixels, width, height, interlaced);
    } catch (const fv::GIFException&) {
        return 0;
    }
    unsigned sum = 0;
    for (std::uint8_t p : pixels)
        sum += p;
    volatile unsigned sink = sum;
    (void)sink;
    return 0;
}
