// The road of a fuzzed file through a codec, as the run takes it: the header,
// the size the run would allow, every row (of an animation, also every frame
// within the fuzzer's budget), and, for small pictures, an encode with all
// the metadata the file brought. Any crash, hang, leak or sanitizer
// report on the way is a bug; a clear fv::Error is the right answer to a bad
// file.
#pragma once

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

// Touches every byte of every row, so reads of bytes nobody set show up.
class TouchedRows final : public RowSink {
public:
    explicit TouchedRows(std::size_t row_bytes) : row_(row_bytes) {}
    std::uint8_t* next_row() noexcept override { return row_.data(); }
    void add_row(const std::uint8_t* row) noexcept override
    {
        unsigned sum = 0;
        for (std::size_t i = 0; i < row_.size(); ++i)
            sum += row[i];
        volatile unsigned sink = sum;
        (void)sink;
        ++rows;
    }
    std::int64_t rows = 0;

private:
    std::vector<std::uint8_t> row_;
};

// An animation's frames, read one after the other from a reader of their own,
// each of the canvas's height.
inline void read_frames(const ImageCodec& codec, std::span<const std::uint8_t> file, const Limits& limits)
{
    const auto reader = codec.open(file, DecodeLimits{limits.decoded_pixels});
    const ImageHeader& header = reader->header();
    const std::int64_t canvas = std::max<std::int64_t>(1, std::int64_t{header.width} * header.height);
    TouchedRows rows(static_cast<std::size_t>(header.width) * static_cast<std::size_t>(channels(header.layout)));
    FrameDelay delay;
    for (std::int64_t frames = 0; frames * canvas < 4 * limits.decoded_pixels && reader->read_frame(rows, delay);
         ++frames) {
        if (rows.rows != (frames + 1) * header.height || delay.denominator == 0)
            __builtin_trap();
    }
}

inline void decode_and_encode(const ImageCodec& codec, std::span<const std::uint8_t> file, Limits limits = {})
{
    try {
        const auto reader = codec.open(file, DecodeLimits{limits.decoded_pixels});
        const ImageHeader& header = reader->header();
        const std::int64_t pixels = std::int64_t{header.width} * header.height;
        if (pixels > limits.decoded_pixels)
            return;
        if (header.animation)
            read_frames(codec, file, limits);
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
