// Feeds arbitrary bytes to the LZW decoder alone, as the image data of a
// frame whose size the first two bytes choose; checking the data without
// keeping the pixels must fail alike and stop at the same place.
#include "gif/gif_errors.h"
#include "gif/lzw_decoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <vector>

namespace {

// Where the stream stood after the data, or the failure that stopped it.
struct Outcome {
    std::size_t position = 0;
    std::optional<std::error_code> failure;
};

template <class Run>
Outcome outcome_of(fv::GifReadStream& stream, Run&& run)
{
    Outcome outcome;
    try {
        run();
    } catch (const fv::GIFException& e) {
        outcome.failure = e.cause();
    }
    outcome.position = stream.position();
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const int width = 1 + data[0];
    const int height = 1 + (data[1] & 0x7F);
    const bool interlaced = (data[1] & 0x80) != 0;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height), 0xEE);
    fv::GifReadStream decoded({data + 2, size - 2});
    const Outcome decode =
        outcome_of(decoded, [&] { fv::TLZWDecoder(decoded, nullptr).Decode(pixels, width, height, interlaced); });
    fv::GifReadStream checked({data + 2, size - 2});
    const Outcome check = outcome_of(checked, [&] { fv::TLZWDecoder(checked, nullptr).Check(width, height); });
    if (decode.position != check.position || decode.failure != check.failure)
        std::abort();
    unsigned sum = 0;
    for (std::uint8_t p : pixels)
        sum += p;
    volatile unsigned sink = sum;
    (void)sink;
    return 0;
}
