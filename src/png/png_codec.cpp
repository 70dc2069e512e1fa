#include "png/png_codec.h"

#include "png/png_decoder.h"
#include "png/png_image.h"

namespace fv {

namespace {

class PngReader final : public ImageReader {
public:
    explicit PngReader(std::span<const std::uint8_t> file) : decoder_(file)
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
    }

    const ImageHeader& header() const noexcept override { return header_; }

    void read(int, RowSink& rows) override
    {
        decoder_.start({.expand = true, .blue_first = true});
        // Expanded, every row is the sink's: the header's layout at 8 bits.
        if (decoder_.row_bytes() != static_cast<std::size_t>(header_.width) * channels(header_.layout))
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

private:
    // What follows the image data completes the metadata, and with it perhaps its orientation.
    void finish()
    {
        decoder_.finish();
        header_.metadata = decoder_.metadata();
        header_.incomplete = decoder_.cut();
    }

    PngDecoder decoder_;
    ImageHeader header_;
};

}  // namespace

std::unique_ptr<ImageReader> PngCodec::open(std::span<const std::uint8_t> file, const DecodeLimits&) const
{
    return std::make_unique<PngReader>(file);
}

void PngCodec::encode(const TBitmap& raster, const std::any&, const EncodeOptions& options, ByteSink& sink) const
{
    TPngImage image;
    image.TakeFromRaster(raster);
    image.set_metadata(options.metadata);
    image.SavePngStream(sink);
}

}  // namespace fv
