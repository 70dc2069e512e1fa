// Decodes arbitrary bytes the way the resize run decodes a ".png" file: the
// header first, then every row, laid over the background; an APNG's frames
// one by one, small ones written again.
#include "codec_fuzz.h"
#include "png/apng_chunks.h"
#include "png/png_codec.h"

#include <vector>

namespace {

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
        const std::uint32_t crc = fv::png_crc({&file[at + 4], 4 + std::size_t{length}});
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
    return 0;
}
