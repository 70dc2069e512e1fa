// Feeds arbitrary bytes to the GIF codec's reader and renders the first
// frame as the run would, then every frame of an animation.
#include "codec_fuzz.h"
#include "gif/gif_codec.h"

namespace {

// Rows counted and touched, so reads of bytes nobody set show up.
class TouchedRows final : public fv::RowSink {
public:
    explicit TouchedRows(std::size_t row_bytes) : row_(row_bytes) {}
    std::uint8_t* next_row() noexcept override { return row_.data(); }
    void add_row(const std::uint8_t* row) noexcept override
    {
        for (std::size_t i = 0; i < row_.size(); ++i)
            sum += row[i];
        ++rows;
    }
    unsigned sum = 0;
    std::int32_t rows = 0;

private:
    std::vector<std::uint8_t> row_;
};

void read_every_frame(const fv::GifCodec& codec, std::span<const std::uint8_t> file, std::int64_t budget)
{
    try {
        const auto reader = codec.open(file, fv::DecodeLimits{budget});
        const fv::ImageHeader& header = reader->header();
        if (!header.animation)
            return;
        // What the run checks before it reads frames: their number times the canvas.
        const std::int64_t canvas = std::int64_t{header.width} * header.height;
        if (header.animation->frame_count * canvas > budget)
            return;
        TouchedRows rows(static_cast<std::size_t>(header.width) * static_cast<std::size_t>(channels(header.layout)));
        fv::FrameDelay delay;
        std::int64_t frames = 0;
        while (reader->read_frame(rows, delay)) {
            if (rows.rows != header.height || ++frames > header.animation->frame_count)
                __builtin_trap();
            rows.rows = 0;
        }
        volatile unsigned sink = rows.sum;
        (void)sink;
    } catch (const fv::Error&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The last byte picks web-palette mode, so the ditherer is reached too.
    static const fv::GifCodec true_colour(fv::CodecContext{24});
    static const fv::GifCodec palette_display(fv::CodecContext{8});
    const fv::GifCodec& codec = size > 0 && (data[size - 1] & 1) != 0 ? palette_display : true_colour;
    // Tens of megapixels take seconds under the sanitizers; 65535 x 65535 is
    // a header away.
    fv::fuzz::decode_and_encode(codec, {data, size}, {.decoded_pixels = std::int64_t{1} << 20});
    read_every_frame(codec, {data, size}, std::int64_t{1} << 22);
    return 0;
}
