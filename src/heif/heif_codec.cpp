#include "heif/heif_codec.h"

#include "heif/heif_boxes.h"
#include "heif/heif_colour.h"
#include "heif/heif_errors.h"
#include "heif/heif_items.h"
#include "heif/heif_metadata.h"
#include "heif/heif_rows.h"
#include "metadata/exif.h"

#include <algorithm>
#include <string>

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

// libheif's limit on a side: never below its default, and above it only for
// sizes the run has checked against its own pixel limit.
int side_limit_for(std::int64_t longest) { return static_cast<int>(std::clamp<std::int64_t>(longest + 1, libheif_side_limit, INT32_MAX)); }

std::string size_text(std::int64_t width, std::int64_t height)
{
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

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
        // Parsing allocates no pixels: any side within the pixel limit is let
        // through until the sizes of what decoding makes are known.
        if (limits.max_pixels > 0)
            heif_context_set_maximum_image_size_limit(context_.get(), side_limit_for(limits.max_pixels));
        // The run decodes one file per core: tiles of a grid take no more.
        heif_context_set_max_decoding_threads(context_.get(), 0);
        // libheif aborts on some of these rather than refusing the file.
        if (const std::string damage = heif_reference_damage(file); !damage.empty())
            throw Error(HeifFailure::damaged, "The HEIF file is damaged: " + damage);
        check_read(heif_context_read_from_memory_without_copy(context_.get(), file.data(), file.size(), nullptr),
                   file);
        heif_image_handle* handle = nullptr;
        check_read(heif_context_get_primary_image_handle(context_.get(), &handle), file);
        handle_.reset(handle);

        header_.width = heif_image_handle_get_width(handle);
        header_.height = heif_image_handle_get_height(handle);
        if (header_.width <= 0 || header_.height <= 0)
            throw Error(HeifFailure::damaged, "The HEIF file is damaged: its picture has no size");
        const std::int64_t decoded_pixels = limit_decoding(limits.max_pixels);
        const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
        deep_ = std::max(heif_image_handle_get_luma_bits_per_pixel(handle),
                         heif_image_handle_get_chroma_bits_per_pixel(handle)) > 8;
        header_.layout = alpha ? RowLayout::bgra : RowLayout::bgr;
        header_.buffer_pixels = (decoded_pixels * decoding_bytes_per_pixel(deep_, alpha) + 3) / 4;
        header_.metadata = read_heif_metadata(handle, file);
        // libheif has turned the pixels by irot and imir; the EXIF must not
        // turn them again.
        header_.orientation = 1;
        if (exif_orientation(header_.metadata.exif) != 1) {
            header_.metadata.exif = rewritten_exif(header_.metadata.exif, 1, static_cast<std::uint32_t>(header_.width),
                                                   static_cast<std::uint32_t>(header_.height));
        }
        colour_ = srgb_transform(handle, alpha);
        // An image sequence (a top-level moov box) beside the still: libheif reads the still alone.
        header_.frames_unread = box_in(file, "moov").has_value();
    }

    const ImageHeader& header() const noexcept override { return header_; }

    // libheif decodes a grid at the size its grid data gives, which need not
    // be the size its header gave the run, and decodes every tile the grid
    // names, as often as it names it, each at the size its coded stream
    // says, whatever its header claims. Those sizes are read from the file and
    // checked before anything is decoded: the picture and every canvas on
    // the way within the pixel limit, the tiles together within twice that
    // (they cover their grid once, with their padding). libheif's own limit
    // is then set above them, so that grids of any shape within the pixel
    // limit are read. Returns the pixels of the picture as decoded.
    std::int64_t limit_decoding(std::int64_t max_pixels)
    {
        heif_item_id primary = 0;
        check_read(heif_context_get_primary_image_ID(context_.get(), &primary), file_);
        const HeifDecodeSizes sizes = heif_decode_sizes(file_, primary);
        if (sizes.unknown_canvas)
            throw Error(HeifFailure::damaged, "The HEIF file is damaged: the size of a grid cannot be read");
        if (!sizes.unreadable_stream.empty())
            throw Error(HeifFailure::damaged, "The HEIF file is damaged: " + sizes.unreadable_stream);
        // A decoder would make the picture at its stream's size before libheif sees it is too large.
        if (const auto& larger = sizes.larger_stream)
            throw Error(HeifFailure::too_large, "The HEIF picture is larger than allowed: a coded picture is " +
                                                    size_text(larger->coded_width, larger->coded_height) +
                                                    ", its header says " +
                                                    size_text(larger->header_width, larger->header_height));
        // (libheif writes the header of a turned grid turned, its canvas not.)
        const bool fits = (sizes.width <= sizes.header_width && sizes.height <= sizes.header_height) ||
                          (sizes.width <= sizes.header_height && sizes.height <= sizes.header_width);
        if (!fits)
            throw Error(HeifFailure::too_large, "The HEIF picture is larger than allowed: its grid is " +
                                                    size_text(sizes.width, sizes.height) + ", its header says " +
                                                    size_text(sizes.header_width, sizes.header_height));
        const std::int64_t longest =
            std::max({sizes.longest_side, std::int64_t{header_.width}, std::int64_t{header_.height}});
        if (max_pixels > 0) {
            if (sizes.canvas_pixels > max_pixels || std::int64_t{header_.width} * header_.height > max_pixels)
                throw Error(HeifFailure::too_large, "The HEIF picture is larger than allowed: it is decoded at " +
                                                        size_text(std::max<std::int64_t>(sizes.width, header_.width),
                                                                  std::max<std::int64_t>(sizes.height, header_.height)));
            if (sizes.coded_pixels > 2 * max_pixels)
                throw Error(HeifFailure::too_large, "The HEIF picture is larger than allowed: its tiles take " +
                                                        std::to_string(sizes.coded_pixels) + " pixels together");
            heif_context_set_maximum_image_size_limit(context_.get(), side_limit_for(longest));
        } else if (longest >= libheif_side_limit) {
            throw Error(HeifFailure::too_large, "The HEIF picture is larger than allowed: a side of " +
                                                    std::to_string(longest) + " pixels");
        }
        return std::max(std::int64_t{header_.width} * header_.height, sizes.width * sizes.height);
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
    bool deep_ = false;
    std::unique_ptr<const SrgbTransform> colour_;
    ImageHeader header_;
};

}  // namespace

std::unique_ptr<ImageReader> HeifCodec::open(std::span<const std::uint8_t> file, const DecodeLimits& limits) const
{
    return std::make_unique<HeifReader>(file, limits);
}

// Measured with bench/encoder_memory as the growth of the peak resident
// memory over the raster's, from 0.25 to 16 megapixels: x265 (ultrafast, one
// thread) about 8 MB and 17 bytes a pixel, aom (speed 9, one thread) 7 MB and
// 21 bytes; here with a margin above each, in pixels of four bytes.
std::int64_t HeifCodec::encode_pixels(std::int32_t width, std::int32_t height) const
{
    const std::int64_t pixels = std::int64_t{width} * height;
    constexpr std::int64_t fixed = 2'000'000;
    return fixed + (compression_ == HeifCompression::hevc ? pixels * 9 / 2 : pixels * 21 / 4);
}

void HeifCodec::encode(const TBitmap& raster, const std::any&, const EncodeOptions& options, ByteSink& sink) const
{
    encode_heif(raster, heif_settings(compression_, options.quality), options.metadata, sink);
}

std::unique_ptr<const ImageCodec> make_heic_codec(const CodecContext&)
{
    return std::make_unique<HeifCodec>(HeifCompression::hevc);
}


}  // namespace fv
