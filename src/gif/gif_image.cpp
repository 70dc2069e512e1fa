/*
 * Keeps the state of a GIF image and its frames consistent: sizes, pixel arrays, palettes and the
 * rasters cached from them. Placing a frame updates its descriptor, replaces its pixels if the
 * size changed and grows the logical screen around it. Palettes are looked up on demand, a frame
 * falling back on the image and the image on its first frame. A new size or palette drops the
 * raster that was built from the old one.
 */
#include "gif/gif_image.h"

#include <algorithm>
#include <utility>

namespace fv {

// ---- header -------------------------------------------------------------

int TGIFHeader::ItemVersion() const noexcept
{
    return color_map_.sorted() || descriptor_.aspect_ratio != 0 ? 2 : 1;
}

// ---- frame --------------------------------------------------------------

TGIFSubImage::TGIFSubImage(TGIFImage& image) : image_(image), color_map_(*this) {}

TGIFSubImage::~TGIFSubImage()
{
    // Extensions tell the frame of their end, so they go while it is whole.
    while (!extensions_.empty())
        extensions_.pop_back();
}

int TGIFSubImage::ItemVersion() const noexcept
{
    return color_map_.sorted() || !extensions_.empty() ? 2 : 1;
}

TGIFColorMap& TGIFSubImage::EffectiveColorMap()
{
    // With both maps empty the result is the empty local one, so callers have to check count()
    // before they rely on a colour.
    if (color_map_.count() > 0)
        return color_map_;
    if (image_.header().color_map().count() > 0)
        return image_.header().color_map();
    return color_map_;
}

void TGIFSubImage::DeleteExtension(std::size_t index)
{
    extensions_.erase(extensions_.begin() + static_cast<std::ptrdiff_t>(index));
}

void TGIFSubImage::drop_raster() noexcept
{
    raster_.reset();
    mask_.reset();
    mask_needed_ = true;
}

void TGIFSubImage::new_pixel_array(std::uint8_t fill)
{
    pixels_.clear();
    pixels_.shrink_to_fit();
    // Multiplied as size_t because 65535 × 65535 does not fit a 32-bit int. A zero area leaves the
    // array empty.
    const std::size_t size = static_cast<std::size_t>(width()) * static_cast<std::size_t>(height());
    if (size > 0)
        pixels_.assign(size, fill);
}

void TGIFSubImage::PlaceFrame(int left, int top, int width, int height)
{
    const bool resized = width != this->width() || height != this->height();
    descriptor_.left = static_cast<std::uint16_t>(left);
    descriptor_.top = static_cast<std::uint16_t>(top);
    descriptor_.width = static_cast<std::uint16_t>(width);
    descriptor_.height = static_cast<std::uint16_t>(height);
    // Moving a frame keeps its pixels; a new size discards them.
    if (resized) {
        drop_raster();
        new_pixel_array(0);
    }
    bool warned = false;
    // On a screen 100 wide, a frame at left 90 with width 20 ends at 110: width_too_small is
    // reported, the screen grows to 110, and exceeds_screen follows. A side still at 0 is set
    // without a warning.
    const int right = this->left() + this->width();
    const int bottom = this->top() + this->height();
    if (image_.Width() < right) {
        if (image_.Width() > 0) {
            image_.DispatchWarning(this, 1, GifFailure::width_too_small);
            warned = true;
        }
        image_.SetWidth(right);
    }
    if (image_.Height() < bottom) {
        if (image_.Height() > 0) {
            image_.DispatchWarning(this, 1, GifFailure::height_too_small);
            warned = true;
        }
        image_.SetHeight(bottom);
    }
    if (warned)
        image_.DispatchWarning(this, 1, GifFailure::exceeds_screen);
}

void TGIFSubImage::EnsurePixelArray()
{
    if (pixels_.empty())
        new_pixel_array(0);
    // Still empty after the allocation means that width or height is 0.
    if (pixels_.empty())
        throw GIFException(GifFailure::image_empty);
}

std::uint8_t* TGIFSubImage::RowPointer(int y)
{
    if (y < 0 || y >= height())
        throw GIFException(GifFailure::invalid_pixel_coordinates);
    EnsurePixelArray();
    return pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width());
}

std::uint8_t TGIFSubImage::PixelIndexAt(int x, int y)
{
    // RowPointer checks only y; an x beyond the width would land in the next row.
    if (x < 0 || x >= width())
        throw GIFException(GifFailure::invalid_pixel_coordinates);
    return RowPointer(y)[x];
}

void TGIFSubImage::Clear()
{
    while (!extensions_.empty())
        extensions_.pop_back();
    color_map_.Clear();
    pixels_.clear();
    pixels_.shrink_to_fit();
    // Each setter goes through PlaceFrame. With the height at 0 first, no new pixels are allocated
    // for the remaining width.
    set_height(0);
    set_width(0);
    transparent_ = false;
    filled_in_ = false;
    graphic_control_ = nullptr;
    drop_raster();
}

PalettePtr TGIFSubImage::Palette()
{
    if (palette_)
        return palette_;
    // The image's palette is passed on without being cached here, so the frame sees a later change
    // of it.
    if (image_.web_palette_mode())
        palette_ = cube_palette();
    else if (color_map_.count() > 0)
        palette_ = color_map_.MakePalette();
    else
        return image_.Palette();
    return palette_;
}

void TGIFSubImage::SetPalette(PalettePtr palette)
{
    if (palette == palette_)
        return;
    palette_ = std::move(palette);
    if (raster_)
        drop_raster();
}

// ---- image --------------------------------------------------------------

TGIFImage::TGIFImage(bool palette_display) : palette_display_(palette_display), header_(*this) { ResetImage(); }

TGIFImage::~TGIFImage()
{
    // Members are destroyed in reverse order of declaration, so without this the header would go
    // before the frames.
    raster_.reset();
    frames_.clear();
}

bool TGIFImage::web_palette_mode() const noexcept
{
    // The default draw_options, 0x060F, has both bits set, so the cube palette is then used only
    // on a palette display.
    return (settings_.draw_options & draw_web_palette) != 0 &&
           ((settings_.draw_options & draw_web_palette_only_on_palette_displays) == 0 || palette_display_);
}

std::size_t TGIFImage::AddFrame(std::unique_ptr<TGIFSubImage> frame)
{
    frames_.push_back(std::move(frame));
    drop_raster();
    return frames_.size() - 1;
}

void TGIFImage::DeleteFrame(std::size_t index) { frames_.erase(frames_.begin() + static_cast<std::ptrdiff_t>(index)); }

void TGIFImage::SetWidth(int width)
{
    // All frames are checked before anything changes, so a refused width leaves the image as it
    // was.
    for (const auto& frame : frames_)
        if (frame->left() + frame->width() > width)
            throw GIFException(GifFailure::width_too_small);
    if (width != Width()) {
        header_.descriptor().width = static_cast<std::uint16_t>(width);
        drop_raster();
    }
}

void TGIFImage::SetHeight(int height)
{
    for (const auto& frame : frames_)
        if (frame->top() + frame->height() > height)
            throw GIFException(GifFailure::height_too_small);
    if (height != Height()) {
        header_.descriptor().height = static_cast<std::uint16_t>(height);
        drop_raster();
    }
}

int TGIFImage::Version() const noexcept
{
    int version = 0;
    for (const auto& frame : frames_) {
        version = std::max(version, frame->ItemVersion());
        if (version == 2)
            break;
    }
    return version;
}

void TGIFImage::RecomputePackedFields() noexcept
{
    const TGIFColorMap& global = header_.color_map();
    int bits = global.bits_per_pixel();
    for (const auto& frame : frames_)
        bits = std::max(bits, frame->bits_per_pixel());
    // Colour resolution is bits - 1 for every map, so one maximum gives both.
    std::uint8_t packed = 0;
    // An unsorted global map with a maximum of 8 bits gives 0x80 | 0x70 | 0x07 = 0xF7.
    if (global.count() > 0) {
        packed |= 0x80;
        if (global.sorted())
            packed |= 0x08;
    }
    packed |= static_cast<std::uint8_t>(((bits - 1) * 16) & 0x70);
    packed |= static_cast<std::uint8_t>((bits - 1) & 7);
    header_.descriptor().packed = packed;
}

void TGIFImage::ResetImage()
{
    drop_raster();
    frames_.clear();
    header_.color_map().Clear();
    header_.descriptor().width = 0;
    header_.descriptor().height = 0;
    // Runs after the frames and the global map are emptied, so that the packed byte describes the
    // empty image.
    RecomputePackedFields();
    SetPalette(nullptr);
}

PalettePtr TGIFImage::Palette()
{
    // Without any colour table the image asks its first frame, which asks the image again. The
    // flag turns that endless recursion into no_color_table, and the guard below clears it on
    // return and on a throw alike.
    if (palette_query_running_)
        throw GIFException(GifFailure::no_color_table);
    palette_query_running_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{palette_query_running_};

    if (palette_)
        return palette_;
    if (web_palette_mode())
        palette_ = cube_palette();
    else if (header_.color_map().count() > 0)
        palette_ = header_.color_map().MakePalette();
    else if (!frames_.empty())
        return frames_.front()->Palette();
    return palette_;
}

void TGIFImage::SetPalette(PalettePtr palette)
{
    if (palette == palette_)
        return;
    palette_ = std::move(palette);
    drop_raster();
}

}  // namespace fv
