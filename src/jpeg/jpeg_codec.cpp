/*
 * Fits the libjpeg decoder and encoder to the run's codec interface. A reader parses the header
 * when it is made; its read turns the shrink factor into a libjpeg scale and lets the decoder push
 * rows through an adapter into the run's sink. The adapter hands out the sink's own row memory,
 * except for indexed rows, which it collects in a scratch row and expands to blue, green, red. For
 * encoding, a carried JPEG source decides whether the result is progressive.
 */
#include "jpeg/jpeg_codec.h"

#include "jpeg/jpeg_decoder.h"
#include "jpeg/jpeg_encoder.h"
#include "messages/failures.h"

#include <array>
#include <bit>
#include <functional>
#include <utility>

#include <jpeglib.h>
#include <jerror.h>

namespace fv {

namespace {

// libjpeg's rows handed to the run's sink; indexed rows take their colours on the way.
class SinkRows final : public JpegRows {
public:
    SinkRows(std::int32_t width, std::int32_t height, RowSink& sink, std::function<void()> input_read)
        : width_(width), height_(height), sink_(sink), input_read_(std::move(input_read))
    {
    }

    void begin(std::int32_t width, std::int32_t height, bool indexed) override
    {
        // The sink was made for the size the header promised at this scale.
        if (width != width_ || height != height_)
            throw EJPEG(JERR_CONVERSION_NOTIMPL);
        // Sized here because begin may throw and the later callbacks may not. A non-empty indices_
        // is also how row and done recognise indexed rows.
        if (indexed)
            indices_.resize(static_cast<std::size_t>(width));
    }
    void set_palette(std::span<const ColourEntry> colours) noexcept override
    {
        std::copy(colours.begin(), colours.end(), palette_.begin());
    }
    std::uint8_t* row(std::int32_t) noexcept override { return indices_.empty() ? sink_.next_row() : indices_.data(); }
    void done(std::int32_t, const std::uint8_t* row) noexcept override
    {
        if (!indices_.empty()) {
            std::uint8_t* bgr = sink_.next_row();
            for (const std::uint8_t index : indices_) {
                // An index is one byte, so it stays within the 256 entries however few colours
                // were set.
                const ColourEntry& colour = palette_[index];
                *bgr++ = colour.blue;
                *bgr++ = colour.green;
                *bgr++ = colour.red;
            }
            // bgr now stands just past the row, so this steps back to its start: 300 bytes for 100
            // pixels.
            row = bgr - 3 * indices_.size();
        }
        sink_.add_row(row);
    }
    void input_read() noexcept override { input_read_(); }

private:
    const std::int32_t width_;
    const std::int32_t height_;
    RowSink& sink_;
    const std::function<void()> input_read_;
    std::vector<std::uint8_t> indices_;
    std::array<ColourEntry, 256> palette_{};
};

class JpegReader final : public ImageReader {
public:
    JpegReader(std::span<const std::uint8_t> file, const JpegSettings& settings) : decoder_(file), settings_(settings)
    {
        header_.width = decoder_.width();
        header_.height = decoder_.height();
        header_.metadata = decoder_.metadata();
        header_.max_shrink = 8;
        // Bytes are counted in fours, rounded up: 10 bytes give 3.
        header_.buffer_pixels = (decoder_.whole_picture_bytes(settings_) + 3) / 4;
        header_.carried = JpegCarried{decoder_.progressive()};
    }

    const ImageHeader& header() const noexcept override { return header_; }

    void read(int shrink, RowSink& rows) override
    {
        JpegSettings settings = settings_;
        // The trailing zero bits of a power of two are its exponent, which decode shifts back into
        // a denominator: shrink 4 gives 2, and 1 << 2 is 4 again. The sizes from shrunk_side must
        // match libjpeg's own, or begin throws.
        settings.scale = static_cast<JpegScale>(std::countr_zero(static_cast<unsigned>(shrink)));
        SinkRows sink(shrunk_side(header_.width, shrink), shrunk_side(header_.height, shrink), rows,
                      [this] { file_read(); });
        decoder_.decode(settings, sink);
        // Known only now, since the data is read during decode.
        header_.incomplete = decoder_.cut_short();
    }

private:
    JpegDecoder decoder_;
    const JpegSettings settings_;
    ImageHeader header_;
};

}  // namespace

JpegCodec::JpegCodec(const CodecContext& context) : settings_(default_jpeg_settings(context.display_bits_per_pixel)) {}

std::unique_ptr<ImageReader> JpegCodec::open(std::span<const std::uint8_t> file, const DecodeLimits&) const
{
    return std::make_unique<JpegReader>(file, settings_);
}

void JpegCodec::encode(const TBitmap& raster, const std::any& carried, const EncodeOptions& options,
                       ByteSink& sink) const
{
    JpegSettings settings = settings_;
    settings.compression_quality = options.quality;
    // When carried holds another type or nothing, the cast gives null and the default mode stays.
    if (const auto* source = std::any_cast<JpegCarried>(&carried))
        settings.progressive_encoding = source->progressive;
    sink.write(encode_jpeg(raster, settings, options.metadata));
}

std::unique_ptr<const ImageCodec> make_jpeg_codec(const CodecContext& context)
{
    return std::make_unique<JpegCodec>(context);
}

}  // namespace fv
