// Decodes arbitrary bytes the way the resize run decodes a ".png" file: the
// header first, then every row, laid over the background; an APNG's frames
// one by one, small ones written again.
#include "animation_fuzz.h"
#include "codec_fuzz.h"
#include "png/png_codec.h"

#include <array>
#include <vector>

namespace {

std::uint32_t crc32(const std::uint8_t* data, std::size_t size)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i)
        c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// libpng refuses a chunk whose checksum is wrong, so nearly every mutation
// would end there; with the checksums made right the chunks' contents are
// reached.
void mend_checksums(std::vector<std::uint8_t>& file)
{
    std::size_t at = 8;
    while (file.size() - at >= 12) {
        const std::uint32_t length = std::uint32_t{file[at]} << 24 | std::uint32_t{file[at + 1]} << 16 |
                                     std::uint32_t{file[at + 2]} << 8 | file[at + 3];
        if (length > file.size() - at - 12)
            return;
        const std::uint32_t crc = crc32(&file[at + 4], 4 + std::size_t{length});
        std::uint8_t* stored = &file[at + 8 + length];
        for (int i = 0; i < 4; ++i)
            stored[i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        at += 12 + std::size_t{length};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const fv::PngCodec codec;
    // An odd last byte keeps the checksums as they are, so bad ones are
    // fuzzed too; a whole file ends in the checksum of its IEND, which is even.
    std::vector<std::uint8_t> mended;
    if (size > 8 && (data[size - 1] & 1) == 0) {
        mended.assign(data, data + size);
        mend_checksums(mended);
        data = mended.data();
    }
    fv::fuzz::decode_and_encode(codec, {data, size});
    try {
        const auto reader = codec.open({data, size}, fv::DecodeLimits{std::int64_t{64} << 20});
        fv::fuzz::decode_frames(codec, *reader, {.encoded_pixels = std::int64_t{1} << 12});
    } catch (const fv::Error&) {
    }
    return 0;
}
