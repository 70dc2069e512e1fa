// Arbitrary bytes through the WebP codec: header, the whole picture, and a
// re-encode of small pictures with whatever metadata the file brought.
#include "engine/file_job.h"
#include "engine/photo_metadata.h"
#include "platform/errors.h"
#include "webp/webp_codec.h"

#include <cstddef>
#include <cstdint>

namespace {

// Larger pictures are legitimate, but a few header bytes can claim them;
// they are skipped here only to keep within the fuzzer's memory limit.
constexpr std::int64_t max_pixels = std::int64_t{64} << 20;
// Encoding is slow next to decoding: only small pictures go round again.
constexpr std::int64_t max_encoded_pixels = std::int64_t{1} << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fv::WebpCodec codec;
    try {
        const auto reader = codec.open({data, size}, fv::DecodeLimits{max_pixels});
        const fv::ImageHeader& header = reader->header();
        const std::int64_t pixels = std::int64_t{header.width} * header.height;
        if (pixels > max_pixels)
            return 0;
        const fv::TBitmap picture = fv::whole_picture(*reader);
        if (pixels > max_encoded_pixels)
            return 0;
        fv::RunSettings keep;
        keep.keep_metadata = true;
        fv::EncodeOptions options{fv::metadata_for_result(header.metadata, keep, picture.width(), picture.height(),
                                                          header.orientation)};
        fv::ByteSink sink;
        codec.encode(picture, header.carried, options, sink);
    } catch (const fv::Error&) {
        // A clear error is the right answer to a bad file.
    }
    return 0;
}
