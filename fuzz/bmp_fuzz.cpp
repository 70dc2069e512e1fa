// Feeds arbitrary bytes to the BMP codec.
#include "bmp/bmp.h"
#include "codec_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Small rasters keep the fuzzer inside its memory limit; the checks that
    // guard larger ones are the same.
    static const fv::BmpCodec codec;
    fv::fuzz::decode_and_encode(codec, {data, size}, {.decoded_pixels = std::int64_t{1} << 20});
    return 0;
}
