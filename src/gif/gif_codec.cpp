#include "gif/gif_codec.h"

#include "gif/gif_animation.h"
#include "gif/gif_animation_writer.h"
#include "gif/gif_image.h"
#include "messages/failures.h"
#include "pixels/row_sinks.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace fv {

namespace {

std::int64_t pixels_of(RasterSize size) { return std::int64_t{size.width} * size.height; }

// A first frame of the screen's size is the picture wherever it stands.
bool is_whole_screen(const TGIFSubImage& frame, RasterSize screen)
{
    return frame.width() == screen.width && frame.height() == screen.height;
}

bool covers_screen(const TGIFSubImage& frame, RasterSize screen)
{
    return is_whole_screen(frame, screen) ||
           (frame.left() == 0 && frame.top() == 0 && frame.width() >= screen.width && frame.height() >= screen.height);
}

// The screen's rows with alpha: 0 where the frame shows its transparent
// colour and where it leaves the screen uncovered.
void add_rows_with_alpha(const TBitmap& raster, const TGIFSubImage& frame, RowSink& rows)
{
    const std::int32_t width = raster.width();
    const bool whole = is_whole_screen(frame, {raster.width(), raster.height()});
    const int left = whole ? 0 : frame.left(), top = whole ? 0 : frame.top();
    const int x0 = std::min(left, width), x1 = std::clamp(left + frame.width(), x0, width);
    const int index = frame.transparent() && frame.graphic_control() != nullptr
                          ? frame.graphic_control()->transparent_index()
                          : -1;
    const std::span<const std::uint8_t> pixels = frame.pixels();
    std::vector<std::uint8_t> bgr(static_cast<std::size_t>(width) * 3);
    for (std::int32_t y = 0; y < raster.height(); ++y) {
        raster.read_row_bgr(y, bgr.data());
        std::uint8_t* row = rows.next_row();
        for (std::int32_t x = 0; x < width; ++x) {
            std::memcpy(row + 4 * x, bgr.data() + 3 * x, 3);
            row[4 * x + 3] = 0;
        }
        const int fy = y - top;
        if (fy >= 0 && fy < frame.height())
            for (int x = x0; x < x1; ++x) {
                const std::size_t at = static_cast<std::size_t>(fy) * static_cast<std::size_t>(frame.width()) +
                                       static_cast<std::size_t>(x - left);
                row[4 * x + 3] = at >= pixels.size() || pixels[at] == index ? 0 : 255;
            }
        rows.add_row(row);
    }
}

class GifReader final : public ImageReader {
public:
    GifReader(std::span<const std::uint8_t> file, bool palette_display, const DecodeLimits& limits)
        : file_(file), palette_display_(palette_display)
    {
        // The screen and the first frame's descriptor tell every size.
        TGIFImage layout(palette_display_);
        layout.LoadFromBytes(file_, GifLoad::first_layout);
        const RasterSize picture = layout.ImageRasterSize();
        const RasterSize first =
            layout.Empty() ? RasterSize{} : RasterSize{layout.frame(0).width(), layout.frame(0).height()};
        // The first frame may be larger than the screen it is cut to.
        if (limits.max_pixels > 0 && pixels_of(first) > limits.max_pixels)
            throw picture_too_large(first.width, first.height, limits.max_pixels);
        if (limits.max_pixels > 0 && pixels_of(picture) > limits.max_pixels)
            refuse_screen(picture, limits);
        header_.width = picture.width;
        header_.height = picture.height;
        // Alpha where something shows through: the frame's transparent
        // colour, or screen the first frame leaves uncovered. Transparent
        // pixels stay white beneath, so laid over the run's white they give
        // what they always gave.
        if (!layout.Empty() && (layout.frame(0).transparent() || !covers_screen(layout.frame(0), picture)))
            header_.layout = RowLayout::bgra;
        // The frame's indices and its 8-bit raster, and the screen's 24-bit
        // raster when the frame does not fill it.
        const bool own_raster = picture == first;
        const std::int64_t held = 2 * pixels_of(first) + (own_raster ? 0 : 3 * pixels_of(picture));
        header_.buffer_pixels = (held + 3) / 4;
        const LogicalScreenDescriptor& screen = layout.header().descriptor();
        header_.carried = GifCarried{screen.background_index, screen.aspect_ratio};
        if (picture.width > 0 && picture.height > 0)
            open_animation(limits);
    }

    const ImageHeader& header() const noexcept override { return header_; }

    void read(int, RowSink& rows) override
    {
        // Later frames are read and checked, but only the first one is shown.
        TGIFImage image(palette_display_);
        image.LoadFromBytes(file_, GifLoad::first_frame);
        const TBitmap* raster = image.ImageRaster();
        if (raster == nullptr || raster->empty())
            return;
        header_.incomplete = !image.Empty() && image.frame(0).filled_in();
        // The same bytes give the same sizes; rows of another size would not fit the sink.
        if (raster->width() != header_.width || raster->height() != header_.height)
            throw GIFException(GifFailure::invalid_dimensions);
        if (header_.layout == RowLayout::bgra)
            add_rows_with_alpha(*raster, image.frame(0), rows);
        else
            add_raster_rows(*raster, rows);
    }

    bool read_frame(RowSink& rows, FrameDelay& delay) override
    {
        // The header's count bounds the work the run allowed for: a file whose
        // blocks the quick walk read otherwise than the reader stops there.
        if (!header_.animation || frames_read_ >= header_.animation->frame_count)
            return false;
        if (!frames_)
            frames_ = std::make_unique<GifFrameReader>(file_);
        std::uint16_t hundredths = 0;
        if (!frames_->next(hundredths))
            return false;
        // The canvas is the screen the header told.
        if (frames_->width() != header_.width || frames_->height() != header_.height)
            throw GIFException(GifFailure::invalid_dimensions);
        ++frames_read_;
        delay = FrameDelay{hundredths, 100};
        for (std::int32_t y = 0; y < header_.height; ++y) {
            const std::uint8_t* in = frames_->row(y);
            if (header_.layout == RowLayout::bgra) {
                rows.add_row(in);
                continue;
            }
            std::uint8_t* out = rows.next_row();
            for (std::int32_t x = 0; x < header_.width; ++x)
                std::memcpy(out + 3 * x, in + 4 * x, 3);
            rows.add_row(out);
        }
        return true;
    }

private:
    // Two images or more make an animation on the screen's canvas; one image
    // stays a still picture.
    void open_animation(const DecodeLimits& limits)
    {
        const GifScan scan = scan_gif(file_);
        if (scan.images < 2)
            return;
        if (limits.max_pixels > 0 && scan.largest_image() > limits.max_pixels)
            refuse_screen({scan.largest_width, scan.largest_height}, limits);
        AnimationInfo info;
        info.frame_count = scan.images;
        // A looping extension's count repeats the first showing.
        info.plays = !scan.loops ? 1u : *scan.loops == 0 ? 0u : std::uint32_t{*scan.loops} + 1;
        header_.animation = info;
        if (scan.may_be_transparent)
            header_.layout = RowLayout::bgra;
        // The canvas, what a frame restores, and one image's indices.
        const std::int64_t canvas = pixels_of({header_.width, header_.height});
        header_.buffer_pixels = std::max(header_.buffer_pixels, 2 * canvas + (scan.largest_image() + 3) / 4);
    }

    // A screen (or a later frame) beyond the limit, though its first frame is within it: the
    // damage of a file that is read through says more than its size, so the
    // frames are checked first, keeping no pixel.
    [[noreturn]] void refuse_screen(RasterSize screen, const DecodeLimits& limits) const
    {
        TGIFImage image(palette_display_);
        image.LoadFromBytes(file_, GifLoad::checked);
        image.CheckImageRaster();
        throw picture_too_large(screen.width, screen.height, limits.max_pixels);
    }

    const std::span<const std::uint8_t> file_;
    const bool palette_display_;
    ImageHeader header_;
    std::unique_ptr<GifFrameReader> frames_;
    std::int64_t frames_read_ = 0;
};

}  // namespace

GifCodec::GifCodec(const CodecContext& context) : palette_display_(context.display_bits_per_pixel <= 8) {}

std::unique_ptr<ImageReader> GifCodec::open(std::span<const std::uint8_t> file, const DecodeLimits& limits) const
{
    return std::make_unique<GifReader>(file, palette_display_, limits);
}

void GifCodec::encode(const TBitmap& raster, const std::any& carried, const EncodeOptions&, ByteSink& sink) const
{
    TGIFImage image(palette_display_);
    const auto* source = std::any_cast<GifCarried>(&carried);
    const GifCarried screen = source != nullptr ? *source : GifCarried{};
    // As if this image had just read the source.
    image.header().descriptor().background_index = screen.background_index;
    image.header().descriptor().aspect_ratio = screen.aspect_ratio;
    // The cube would darken and band every photo and gradient.
    image.settings().color_reduction = reduce_to_own_palette;
    image.settings().dithering = dither_floyd_steinberg;
    image.Assign(raster);
    image.SaveToStream(sink);
}

std::unique_ptr<AnimationEncoder> GifCodec::encode_animation(const AnimationStart& start, const std::any& carried,
                                                             const EncodeOptions&) const
{
    const auto* source = std::any_cast<GifCarried>(&carried);
    const GifCarried screen = source != nullptr ? *source : GifCarried{};
    GifAnimationOptions options;
    options.background_index = screen.background_index;
    options.aspect_ratio = screen.aspect_ratio;
    return std::make_unique<GifAnimationWriter>(start, options);
}

std::unique_ptr<const ImageCodec> make_gif_codec(const CodecContext& context)
{
    return std::make_unique<GifCodec>(context);
}

}  // namespace fv
