// Arbitrary bytes through the HEIF reader: open, then the whole picture when
// its header allows; any crash, leak or sanitizer report is a bug.
#include "engine/file_job.h"
#include "heif/heif_codec.h"
#include "platform/errors.h"

#include <cstddef>
#include <cstdint>

namespace {

// Larger pictures are legitimate, but a few header bytes can claim them; they
// are skipped here only to keep within the fuzzer's memory limit.
constexpr std::int64_t max_pixels = std::int64_t{64} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const fv::HeifCodec codec(fv::HeifCompression::hevc);
    try {
        const std::unique_ptr<fv::ImageReader> reader = codec.open({data, size}, fv::DecodeLimits{max_pixels});
        const fv::ImageHeader& header = reader->header();
        if (std::int64_t{header.width} * header.height > max_pixels)
            return 0;
        fv::whole_picture(*reader);
    } catch (const fv::Error&) {
        // A clear error is the right answer to a bad file.
    }
    return 0;
}
