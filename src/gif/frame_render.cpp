// A loaded frame as a raster, and the first frame on the logical screen.
#include "gif/color_lookup.h"
#include "gif/dib.h"
#include "gif/dither.h"
#include "gif/gif_image.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace fv {

namespace {

// What a transparent pixel shows: the screen behind the frame.
constexpr GifColour screen_white{255, 255, 255};

}  // namespace

// Tells the caller whether to collect mask bits, and sizes the buffer only then. The request is
// cleared either way, so it counts for one raster build; buffer and row_bytes stay untouched when
// the answer is false.
bool TGIFSubImage::start_mask(std::vector<std::uint8_t>& buffer, std::size_t& row_bytes)
{
    const bool build = mask_needed_ && transparent_ && !mask_;
    mask_needed_ = false;
    if (build) {
        // Mask rows are padded to whole 16-bit units: a width of 16 takes 2 bytes, a width of 17
        // takes 4.
        row_bytes = 2 * ((static_cast<std::size_t>(width()) + 15) / 16);
        buffer.assign(row_bytes * static_cast<std::size_t>(height()), 0);
    }
    return build;
}

void TGIFSubImage::finish_mask(std::vector<std::uint8_t>& buffer, std::size_t row_bytes)
{
    // A frame can be marked transparent without using the transparent index; then no bit is set
    // and mask_ stays null. Otherwise the buffer is moved into the mask and is of no further use
    // to the caller.
    if (std::any_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b != 0; }))
        mask_ = std::make_unique<TransparencyMask>(TransparencyMask{width(), height(), row_bytes, std::move(buffer)});
}

// Keeps the frame's indices as they are and changes only the colour table, so transparency shows
// through one altered entry.
std::unique_ptr<TBitmap> TGIFSubImage::build_plain_raster()
{
    auto raster = std::make_unique<TBitmap>();
    const PalettePtr palette = Palette();
    const std::uint8_t transparent_index = graphic_control_ != nullptr ? graphic_control_->transparent_index() : 0;
    // A copy, because the transparent entry is overwritten below and the frame's palette must not
    // change with it.
    TGIFPalette shown = palette != nullptr ? *palette : TGIFPalette{};
    if (transparent_) {
        // Entries past the palette show black; the transparent one shows white.
        if (shown.size() <= transparent_index)
            shown.resize(transparent_index + 1u);
        shown[transparent_index] = screen_white;
    }
    TDIBWriter writer(*raster, PixelFormat::bits8, width(), height(), &shown);
    std::vector<std::uint8_t> mask;
    std::size_t mask_row = 0;
    const bool masking = start_mask(mask, mask_row);
    const auto w = static_cast<std::size_t>(width());
    for (int y = 0; y < height(); ++y) {
        const std::uint8_t* source = pixels_.data() + static_cast<std::size_t>(y) * w;
        std::memcpy(writer.ScanLine(y), source, w);
        if (masking) {
            std::uint8_t* bits = mask.data() + static_cast<std::size_t>(y) * mask_row;
            // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
            for (std::size_t x = 0; x < w; ++x)
                if (source[x] == transparent_index)
                    bits[x >> 3] = static_cast<std::uint8_t>(bits[x >> 3] | (0x80u >> (x & 7)));
        }
    }
    writer.Finish();
    if (masking)
        finish_mask(mask, mask_row);
    return raster;
}

// Maps each index to its colour and lets the ditherer choose a new index, so the bytes written
// here are the lookup's indices, not the frame's.
std::unique_ptr<TBitmap> TGIFSubImage::build_dithered_raster()
{
    auto raster = std::make_unique<TBitmap>();
    // The ditherer keeps a reference to the lookup, which therefore has to be declared first and
    // outlive it.
    const TNetscapeColorLookup lookup;
    TFloydSteinbergDitherer<TNetscapeColorLookup> ditherer(width(), lookup);
    const PalettePtr palette = Palette();
    TDIBWriter writer(*raster, PixelFormat::bits8, width(), height(), palette.get());

    // Indices past the map's entries show black.
    const TGIFColorMap& map = EffectiveColorMap();
    // 256 entries let any pixel byte index the array without a check. White is set after the map
    // is copied, or the map's own entry would replace it.
    std::array<GifColour, 256> colours{};
    for (int i = 0; i < map.count(); ++i)
        colours[static_cast<std::size_t>(i)] = map.entry(i);

    // Transparent pixels are dithered as the white they show.
    const std::uint8_t transparent_index = graphic_control_ != nullptr ? graphic_control_->transparent_index() : 0;
    if (transparent_)
        colours[transparent_index] = screen_white;

    std::vector<std::uint8_t> mask;
    std::size_t mask_row = 0;
    const bool masking = start_mask(mask, mask_row);
    const auto w = static_cast<std::size_t>(width());
    std::uint8_t* target = nullptr;
    const std::uint8_t* source = nullptr;
    int row = -1;
    walk_pixels(ditherer, height(), [&](auto& engine, int y, int x) {
        // The row pointers are set once per row. Odd rows run from right to left, but x is the
        // real column, so source and target still match.
        if (y != row) {
            row = y;
            target = writer.ScanLine(y);
            source = pixels_.data() + static_cast<std::size_t>(y) * w;
        }
        const std::uint8_t index = source[x];
        // A masked pixel still goes through Dither, which moves the engine's column on; without
        // that walk_pixels would visit the same x forever.
        if (masking && index == transparent_index) {
            std::uint8_t* bits = mask.data() + static_cast<std::size_t>(y) * mask_row;
            bits[x >> 3] = static_cast<std::uint8_t>(bits[x >> 3] | (0x80u >> (x & 7)));
        }
        // Dither writes the adjusted colour back through its references, so it gets a copy;
        // otherwise the errors would build up in the table.
        GifColour c = colours[index];
        target[x] = engine.Dither(c.red, c.green, c.blue);
    });
    writer.Finish();
    if (masking)
        finish_mask(mask, mask_row);
    return raster;
}

// Builds the raster on the first call and returns the kept one afterwards; null for an empty
// frame. The frame owns the result.
const TBitmap* TGIFSubImage::FrameRaster()
{
    if (raster_)
        return raster_.get();
    if (Empty())
        return nullptr;
    raster_ = image_.web_palette_mode() ? build_dithered_raster() : build_plain_raster();
    return raster_.get();
}

namespace {

// Copies the 8-bit frame raster into the 24-bit screen raster with its
// top-left corner at (left, top); what falls outside the screen is cut off.
void draw_frame(const TBitmap& frame, TBitmap& screen, int left, int top)
{
    const auto& table = frame.colour_table();
    // A frame 10 wide at left -3 on a screen 5 wide covers x from 0 to 4 and is read from its
    // column 3. Without overlap the start is not below the end and nothing is drawn.
    const int x0 = std::max(left, 0), x1 = std::min(left + frame.width(), screen.width());
    const int y0 = std::max(top, 0), y1 = std::min(top + frame.height(), screen.height());
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* in = frame.row(y - top);
        std::uint8_t* out = screen.row(y);
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t index = in[x - left];
            const ColourEntry c = index < table.size() ? table[index] : ColourEntry{};
            out[3 * x] = c.blue;
            out[3 * x + 1] = c.green;
            out[3 * x + 2] = c.red;
        }
    }
}

}  // namespace

const TBitmap* TGIFImage::ImageRaster()
{
    if (frames_.empty())
        return nullptr;
    if (raster_)
        return raster_.get();
    // Kept even when filling it fails, so a failed build is not tried again.
    const auto screen = std::make_shared<TBitmap>();
    raster_ = screen;
    TGIFSubImage& first = *frames_.front();
    // A frame of the screen's size is not copied: both share its 8-bit raster, while the other
    // path yields a 24-bit one. If the frame has no raster, the empty bitmap set above is
    // returned.
    if (first.width() == Width() && first.height() == Height()) {
        if (first.FrameRaster() != nullptr)
            raster_ = first.raster_;
        return raster_.get();
    }
    // Comes before the screen is sized, so a missing colour table is reported before that memory
    // is taken.
    CheckImageRaster();
    screen->set_size(Width(), Height());
    if (!screen->empty())
        if (const TBitmap* frame = first.FrameRaster())
            draw_frame(*frame, *screen, first.left(), first.top());
    return raster_.get();
}

void TGIFImage::CheckImageRaster()
{
    if (frames_.empty())
        return;
    const TGIFSubImage& first = *frames_.front();
    if (first.width() != Width() || first.height() != Height())
        // Fails when there is no colour table at all.
        Palette();
}

// Predicts the size of ImageRaster's result from the descriptors alone. GifReader puts it in its
// header and rejects a raster that differs, so both methods must choose their cases alike.
RasterSize TGIFImage::ImageRasterSize() const noexcept
{
    if (frames_.empty())
        return {};
    const TGIFSubImage& first = *frames_.front();
    if (first.width() == Width() && first.height() == Height())
        // The frame's own raster; none for a frame without pixels.
        return first.width() > 0 && first.height() > 0 ? RasterSize{first.width(), first.height()} : RasterSize{};
    return {Width(), Height()};
}

}  // namespace fv
