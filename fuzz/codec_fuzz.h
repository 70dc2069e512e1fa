// The road of a fuzzed file through a codec, as the run takes it: the header,
// the size the run would allow, every row (of an animation, also every frame
// within the fuzzer's budget), and, for small pictures, an encode with all
// the metadata the file brought. Any crash, hang, leak or sanitizer
// report on the way is a bug; a clear fv::Error is the right answer to a bad
// file.
#pragma once

#include "animation_fuzz.h"
#include "codec/image_codec.h"
#include "metadata/photo_metadata.h"
#include "platform/errors.h"
#include "run/file_job.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>
#include <algorithm>

namespace fv::fuzz {

struct Limits {
    // Larger pictures are legitimate, but a few header bytes can claim them;
    // they are skipped only to keep within the fuzzer's memory and time.
    std::int64_t decoded_pixels = std::int64_t{64} << 20;
    // Encoding is slow next to decoding: only pictures this small go round again.
    std::int64_t encoded_pixels = 0;
};

inline void decode_and_encode(const ImageCodec& codec, std::span<const std::uint8_t> file, Limits limits = {})
{
    try {
        const auto reader = codec.open(file, DecodeLimits{limits.decoded_pixels});
        const ImageHeader& header = reader->header();
        const std::int64_t pixels = std::int64_t{header.width} * header.height;
        if (pixels > limits.decoded_pixels)
            return;
        // An animation's frames from a reader of their own, then its still picture.
        if (header.animation) {
            try {
                const auto frames = codec.open(file, DecodeLimits{limits.decoded_pixels});
                decode_frames(codec, *frames,
                              {4 * limits.decoded_pixels, std::min<std::int64_t>(limits.encoded_pixels, 1 << 12)});
            } catch (const Error&) {
            }
        }
        const TBitmap picture = whole_picture(*reader);
        // A picture without pixels comes back as an empty raster, whatever its one side.
        if (pixels != 0 && (picture.width() != header.width || picture.height() != header.height))
            __builtin_trap();
        // Touch every pixel so reads of bytes nobody set show up.
        unsigned sum = 0;
        for (std::int32_t y = 0; y < picture.height(); ++y) {
            const std::uint8_t* row = picture.row(y);
            for (std::size_t i = 0; i < 3 * static_cast<std::size_t>(picture.width()); ++i)
                sum += row[i];
        }
        volatile unsigned sink = sum;
        (void)sink;
        if (pixels == 0 || pixels > limits.encoded_pixels)
            return;
        const EncodeOptions options{metadata_for_result(header.metadata, MetadataPolicy::all, picture.width(),
                                                        picture.height(), orientation_of(header))};
        ByteSink encoded;
        codec.encode(picture, header.carried, options, encoded);
    } catch (const Error&) {
    }
}

}  // namespace fv::fuzz
