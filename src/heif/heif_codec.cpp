#include "heif/heif_codec.h"

#include "engine/exif.h"
#include "heif/heif_colour.h"
#include "heif/heif_errors.h"
#include "heif/heif_metadata.h"
#include "heif/heif_rows.h"

#include <algorithm>

namespace fv {

namespace {

// Memory libheif holds while it decodes, in bytes per pixel: the decoded
// planes (at most three samples and alpha per pixel) and the interleaved
// picture it converts them into.
std::int64_t decoding_bytes_per_pixel(bool deep, bool alpha)
{
    const std::int64_t sample_bytes = deep ? 2 : 1;
    return (alpha ? 4 : 3) * sample_bytes * 2;
}

// The side libheif refuses pictures at unless told otherwise: its default.
constexpr int libheif_side_limit = 32768;

// Samples of 8 bits, or deeper ones in 16 bits for rounding here.
heif_chroma interleaved(bool deep, RowLayout layout)
{
    if (layout == RowLayout::bgra)
        return deep ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RGBA;
    return deep ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB;
}

class HeifReader final : public ImageReader {
public:
    HeifReader(std::span<const std::uint8_t> file, const DecodeLimits& limits) : file_(file)
    {
        // libheif refuses a side that reaches its limit: no side can be
        // longer than the pixel limit. Its own limit is never raised.
        if (limits.max_pixels > 0 && limits.max_pixels < libheif_side_limit)
            side_limit_ = static_cast<int>(limits.max_pixels) + 1;
        heif_context_set_maximum_image_size_limit(context_.get(), side_limit_);
        // The run decodes one file per core: tiles of a grid take no more.
        heif_context_set_max_decoding_threads(context_.get(), 0);
        check_read(heif_context_read_from_memory_without_copy(context_.get(), file.data(), file.size(), nullptr),
                   file);
        heif_image_handle* handle = nullptr;
        check_read(heif_context_get_primary_image_handle(context_.get(), &handle), file);
        handle_.reset(handle);

        header_.width = heif_image_handle_get_width(handle);
        header_.height = heif_image_handle_get_height(handle);
        if (header_.width <= 0 || header_.height <= 0)
            throw Error(HeifFailure::damaged, "The HEIF file is damaged: its picture has no size");
        limit_decoding_to_header(handle);
        const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
        deep_ = std::max(heif_image_handle_get_luma_bits_per_pixel(handle),
                         heif_image_handle_get_chroma_bits_per_pixel(handle)) > 8;
        header_.layout = alpha ? RowLayout::bgra : RowLayout::bgr;
        header_.buffer_pixels =
            (std::int64_t{header_.width} * header_.height * decoding_bytes_per_pixel(deep_, alpha) + 3) / 4;
        header_.metadata = read_heif_metadata(handle, file);
        // libheif has turned the pixels by irot and imir; the EXIF must not
        // turn them again.
        if (exif_orientation(header_.metadata.exif) != 1) {
            header_.metadata.exif = rewritten_exif(header_.metadata.exif, 1, static_cast<std::uint32_t>(header_.width),
                                                   static_cast<std::uint32_t>(header_.height));
        }
        colour_ = srgb_transform(handle, alpha);
    }

    const ImageHeader& header() const noexcept override { return header_; }

    // libheif decodes a grid at the size its grid data gives, which need not
    // be the size its header gave the run; it checks every picture it decodes
    // (a grid whole, each tile) against its side limit, so the limit is
    // brought down to the header's longest side. A coded picture may be
    // longer than the one shown by its padding: up to a multiple of 64 and
    // then 64 more are let through.
    void limit_decoding_to_header(const heif_image_handle* handle)
    {
        const int longest = std::max({header_.width, header_.height, heif_image_handle_get_ispe_width(handle),
                                      heif_image_handle_get_ispe_height(handle)});
        if (longest >= side_limit_)
            throw Error(HeifFailure::too_large);
        side_limit_ = std::min(side_limit_, (longest + 63) / 64 * 64 + 64 + 1);
        heif_context_set_maximum_image_size_limit(context_.get(), side_limit_);
    }

    // libheif decodes the whole picture at once; its rows are handed over then.
    void read(int, RowSink& rows) override
    {
        const HeifDecodingOptionsPtr options(heif_decoding_options_alloc());
        const heif_chroma chroma = interleaved(deep_, header_.layout);
        heif_image* image = nullptr;
        check_read(heif_decode_image(handle_.get(), &image, heif_colorspace_RGB, chroma, options.get()), file_);
        const HeifImagePtr picture(image);
        const RowPlan plan{header_.width, header_.height, header_.layout,
                           heif_image_is_premultiplied_alpha(picture.get()) != 0, colour_.get()};
        deliver_rows(picture.get(), plan, rows);
    }

private:
    std::span<const std::uint8_t> file_;
    HeifContextPtr context_ = new_heif_context();
    HeifHandlePtr handle_;
    int side_limit_ = libheif_side_limit;
    bool deep_ = false;
    std::unique_ptr<const SrgbTransform> colour_;
    ImageHeader header_;
};

}  // namespace

std::unique_ptr<ImageReader> HeifCodec::open(std::span<const std::uint8_t> file, const DecodeLimits& limits) const
{
    return std::make_unique<HeifReader>(file, limits);
}

void HeifCodec::encode(const TBitmap& raster, const std::any&, const EncodeOptions& options, ByteSink& sink) const
{
    encode_heif(raster, heif_settings(compression_, options.quality), options.metadata, sink);
}

std::unique_ptr<const ImageCodec> make_heic_codec(const CodecContext&)
{
    return std::make_unique<HeifCodec>(HeifCompression::hevc);
}

std::unique_ptr<const ImageCodec> make_avif_codec(const CodecContext&)
{
    return std::make_unique<HeifCodec>(HeifCompression::av1);
}

}  // namespace fv
