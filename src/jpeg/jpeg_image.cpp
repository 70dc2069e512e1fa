/*
 * Keeps a JPEG as compressed bytes, as a raster or as both, and makes the missing one when asked.
 * Loading parses only the header; assign_to decodes once and caches the raster, save_to_bytes
 * encodes once and caches the bytes. While there are bytes, they decide the size. The holder of
 * the bytes may be shared between images, so a change puts a new holder in place and leaves the
 * old one alone.
 */
#include "jpeg/jpeg_image.h"

#include "jpeg/jpeg_decoder.h"
#include "jpeg/jpeg_encoder.h"
#include "platform/file_io.h"

#include <utility>

namespace fv {

namespace {

// The whole picture in a raster, 24 bits or 8 with its palette.
class RasterRows final : public JpegRows {
public:
    void begin(std::int32_t width, std::int32_t height, bool indexed) override
    {
        // The raster checks the size it is asked for before allocating, and
        // this happens before libjpeg allocates its own buffers.
        bitmap_.allocate(indexed ? PixelFormat::bits8 : PixelFormat::bits24, width, height);
        // set_palette runs inside libjpeg's frames and must not throw, so its memory is taken
        // here.
        palette_.reserve(256);
    }
    void set_palette(std::span<const ColourEntry> colours) noexcept override
    {
        palette_.assign(colours.begin(), colours.end());  // within the reserved room
    }
    std::uint8_t* row(std::int32_t y) noexcept override { return bitmap_.row(y); }
    void done(std::int32_t, const std::uint8_t*) noexcept override {}

    TBitmap take()
    {
        // Only an 8-bit raster has a colour table, and its colours are final only after the
        // decode.
        if (bitmap_.pixel_format() == PixelFormat::bits8)
            bitmap_.set_colour_table(std::move(palette_));
        return std::move(bitmap_);
    }

private:
    TBitmap bitmap_;
    std::vector<ColourEntry> palette_;
};

}  // namespace

TJPEGImage::TJPEGImage(const JpegSettings& settings)
    : settings_(settings), data_(std::make_shared<TJPEGData>())
{
}

std::int32_t TJPEGImage::width() const noexcept
{
    return data_->bytes.empty() && bitmap_ ? bitmap_->width() : data_->width;
}

std::int32_t TJPEGImage::height() const noexcept
{
    return data_->bytes.empty() && bitmap_ ? bitmap_->height() : data_->height;
}

void TJPEGImage::set_width(std::int32_t) { throw Error(JpegFailure::size_change); }

void TJPEGImage::set_height(std::int32_t) { throw Error(JpegFailure::size_change); }

void TJPEGImage::load_from_file(const std::string& path) { load_from_bytes(read_whole_file(path)); }

void TJPEGImage::load_from_bytes(std::vector<std::uint8_t> bytes)
{
    auto data = std::make_shared<TJPEGData>();
    data->bytes = std::move(bytes);
    // The old picture goes before the header is parsed. If that fails, the exception leaves the
    // new bytes in place with a size of 0 and no metadata.
    data_ = data;
    bitmap_.reset();
    metadata_ = {};
    if (data->bytes.empty())
        return;

    const JpegDecoder header(data->bytes);
    data->width = header.width();
    data->height = header.height();
    data->grayscale = header.grayscale();
    // A raster assigned later is then encoded in the same mode as this file.
    settings_.progressive_encoding = header.progressive();
    metadata_ = header.metadata();
}

void TJPEGImage::assign_to(TBitmap& raster)
{
    // With neither raster nor bytes, decode fails with EJPEG on the empty data.
    if (!bitmap_)
        decode();
    // The caller gets a copy, so changes to it do not reach the cached raster.
    raster = bitmap_->clone();
}

void TJPEGImage::assign(const TBitmap& raster)
{
    data_ = std::make_shared<TJPEGData>();
    bitmap_ = raster.clone();
    metadata_ = {};
}

void TJPEGImage::save_to_file(const std::string& path) { write_file_atomically(path, save_to_bytes()); }

std::span<const std::uint8_t> TJPEGImage::save_to_bytes()
{
    // Existing bytes are returned as they are, without a look at settings_ or metadata_.
    if (data_->bytes.empty()) {
        auto data = std::make_shared<TJPEGData>();
        // Without a picture the new holder stays empty, and so does the result.
        if (bitmap_ && !bitmap_->empty()) {
            data->bytes = encode_jpeg(*bitmap_, settings_, metadata_);
            data->width = bitmap_->width();
            data->height = bitmap_->height();
            data->grayscale = settings_.grayscale;
        }
        data_ = std::move(data);
    }
    return data_->bytes;
}

void TJPEGImage::decode()
{
    RasterRows rows;
    // A decoder decodes once, so each attempt reads the header again with a new one.
    JpegDecoder decoder(data_->bytes);
    decoder.decode(settings_, rows);
    // Only a complete decode is kept, so a failed one fails again next time.
    bitmap_ = rows.take();
}

}  // namespace fv
