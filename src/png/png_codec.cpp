#include "png/png_codec.h"

#include "messages/failures.h"
#include "png/apng_frames.h"
#include "png/apng_writer.h"
#include "png/png_decoder.h"
#include "png/png_image.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace fv {

namespace {

class PngReader final : public ImageReader {
public:
    PngReader(std::span<const std::uint8_t> file, const DecodeLimits& limits) : decoder_(file)
    {
        // libpng keeps both sides within TBitmap::max_side.
        header_.width = static_cast<std::int32_t>(decoder_.width());
        header_.height = static_cast<std::int32_t>(decoder_.height());
        header_.layout = decoder_.has_alpha() ? RowLayout::bgra : RowLayout::bgr;
        header_.background = decoder_.background();
        header_.metadata = decoder_.metadata();
        // libpng keeps the first eXIf it reads; a later one only counts when
        // there was none before the image data.
        header_.orientation_follows_pixels = decoder_.exif_follows_image_data() && header_.metadata.exif.empty();
        if (decoder_.interlace_method() != PNG_INTERLACE_NONE)
            header_.buffer_pixels = (std::int64_t{header_.width} * header_.height * channels(header_.layout) + 3) / 4;
        open_animation(file, limits);
    }

    const ImageHeader& header() const noexcept override { return header_; }

    void read(int, RowSink& rows) override
    {
        // An animation whose frames may be transparent says so for all its
        // rows, those of an image without alpha too.
        if (header_.layout == RowLayout::bgra && !decoder_.has_alpha()) {
            OpaqueRows opaque(header_.width, rows);
            read_rows(opaque);
        } else {
            read_rows(rows);
        }
    }

    bool read_frame(RowSink& rows, FrameDelay& delay) override
    {
        return frames_ && frames_->next(rows, delay);
    }

private:
    // Rows of blue, green and red handed on with alpha 255.
    class OpaqueRows final : public RowSink {
    public:
        OpaqueRows(std::int32_t width, RowSink& rows) : row_(static_cast<std::size_t>(width) * 3), rows_(rows) {}
        std::uint8_t* next_row() noexcept override { return row_.data(); }
        void add_row(const std::uint8_t* row) noexcept override
        {
            std::uint8_t* out = rows_.next_row();
            for (std::size_t x = 0; x < row_.size() / 3; ++x) {
                std::memcpy(out + 4 * x, row + 3 * x, 3);
                out[4 * x + 3] = 255;
            }
            rows_.add_row(out);
        }

    private:
        std::vector<std::uint8_t> row_;
        RowSink& rows_;
    };

    void read_rows(RowSink& rows)
    {
        decoder_.start({.expand = true, .blue_first = true});
        // Expanded, every row is the sink's: the header's layout at 8 bits.
        const RowLayout layout = decoder_.has_alpha() ? RowLayout::bgra : RowLayout::bgr;
        if (decoder_.row_bytes() != static_cast<std::size_t>(header_.width) * channels(layout))
            throw Error(PngFailure::unsupported_format);
        if (decoder_.passes() == 0) {
            decoder_.read_rows(rows);
            finish();
            return;
        }
        // Adam7 passes fill the rows seven times over: the picture is made
        // whole first, then handed over row by row.
        PngPixels picture;
        picture.allocate(decoder_.height(), decoder_.row_bytes());
        decoder_.read_image(picture.rows());
        finish();
        for (std::uint8_t* row : picture.rows())
            rows.add_row(row);
    }

    // An APNG of more than one frame; read() still gives the image of IDAT,
    // as a viewer without animations shows it.
    void open_animation(std::span<const std::uint8_t> file, const DecodeLimits& limits)
    {
        std::optional<ApngLayout> layout = scan_apng(file);
        if (!layout || layout->frame_count < 2)
            return;
        // Every frame is handed over as large as the canvas: the canvas is
        // what the limit weighs, and the frames are counted, so that all of
        // them together can be weighed before any is decoded.
        if (limits.max_pixels > 0 && std::int64_t{header_.width} * header_.height > limits.max_pixels)
            throw picture_too_large(header_.width, header_.height, limits.max_pixels);
        header_.animation = AnimationInfo{layout->frame_count, layout->plays};
        frames_.emplace(std::move(*layout), decoder_.has_alpha());
        header_.layout = frames_->opaque() ? RowLayout::bgr : RowLayout::bgra;
        header_.buffer_pixels = std::max(header_.buffer_pixels, frames_->buffer_pixels());
    }

    // What follows the image data completes the metadata, and with it perhaps its orientation.
    void finish()
    {
        decoder_.finish();
        header_.metadata = decoder_.metadata();
        header_.incomplete = decoder_.cut();
    }

    PngDecoder decoder_;
    ImageHeader header_;
    std::optional<ApngFrames> frames_;
};

}  // namespace

std::unique_ptr<ImageReader> PngCodec::open(std::span<const std::uint8_t> file, const DecodeLimits& limits) const
{
    return std::make_unique<PngReader>(file, limits);
}

void PngCodec::encode(const TBitmap& raster, const std::any&, const EncodeOptions& options, ByteSink& sink) const
{
    TPngImage image;
    image.TakeFromRaster(raster);
    image.set_metadata(options.metadata);
    image.SavePngStream(sink);
}

std::unique_ptr<AnimationEncoder> PngCodec::encode_animation(const AnimationStart& start, const std::any&,
                                                            const EncodeOptions& options) const
{
    return encode_apng(start, options);
}

}  // namespace fv
