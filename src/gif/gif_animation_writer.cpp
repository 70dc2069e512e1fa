#include "gif/gif_animation_writer.h"

#include "gif/color_lookup.h"
#include "gif/color_quantizer.h"
#include "gif/dither.h"
#include "gif/gif_image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <utility>

namespace fv {

namespace {

constexpr int keep_disposal = 1;
constexpr int clear_disposal = 2;

std::uint16_t hundredths(FrameDelay delay)
{
    const std::uint64_t value = (std::uint64_t{delay.numerator} * 100 + delay.denominator / 2) / delay.denominator;
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(value, 0xFFFF));
}

std::uint32_t colour_key(const std::uint8_t* bgr) { return bgr[0] | (bgr[1] << 8) | (std::uint32_t{bgr[2]} << 16); }

struct Box {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    bool empty() const noexcept { return right <= left || bottom <= top; }
    void add(std::int32_t x, std::int32_t y) noexcept
    {
        if (empty()) {
            *this = {x, y, x + 1, y + 1};
            return;
        }
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + 1);
        bottom = std::max(bottom, y + 1);
    }
    Box joined(const Box& other) const noexcept
    {
        if (empty())
            return other;
        if (other.empty())
            return *this;
        return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
                std::max(bottom, other.bottom)};
    }
};

// The palette's lookup, or for the pixel about to be mapped a choice made
// beforehand: the colour already shown (its error diffused like any), or the
// transparent index with no error at all.
class FrameLookup {
public:
    FrameLookup(const TGIFPalette& palette, std::uint8_t transparent)
        : nearest_(palette), palette_(palette), transparent_(transparent)
    {
    }
    void choose_nearest() const noexcept { choice_ = -1; }
    void choose(int index) const noexcept { choice_ = index; }

    std::uint8_t Lookup(std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) const
    {
        if (choice_ < 0)
            return nearest_.Lookup(red, green, blue);
        if (choice_ != transparent_) {
            const GifColour c = palette_[static_cast<std::size_t>(choice_)];
            red = c.red;
            green = c.green;
            blue = c.blue;
        }
        return static_cast<std::uint8_t>(choice_);
    }

private:
    TPaletteColorLookup nearest_;
    const TGIFPalette& palette_;
    std::uint8_t transparent_;
    mutable int choice_ = -1;
};

// Up to limit colours of every opaque pixel of the frames, exactly, in the
// order they first appear; none when there are more.
template <class Frames>
std::optional<TGIFPalette> distinct_frame_colours(const Frames& frames, std::size_t pixels, std::size_t limit)
{
    std::unordered_map<std::uint32_t, bool> seen;
    TGIFPalette palette;
    std::uint32_t last = 0xFFFFFFFF;
    for (const auto& frame : frames)
        for (std::size_t i = 0; i < pixels; ++i) {
            if (!frame.opaque.empty() && frame.opaque[i] == 0)
                continue;
            const std::uint8_t* p = frame.bgr.data() + 3 * i;
            // Neighbours mostly repeat a colour.
            const std::uint32_t key = colour_key(p);
            if (key == last)
                continue;
            last = key;
            if (seen.emplace(key, true).second) {
                if (palette.size() == limit)
                    return std::nullopt;
                palette.push_back({p[2], p[1], p[0]});
            }
        }
    return palette;
}

}  // namespace

GifAnimationWriter::GifAnimationWriter(const AnimationStart& start, const GifAnimationOptions& options)
    : start_(start), options_(options)
{
    // A GIF's sides are 16 bits.
    if (start.width < 0 || start.height < 0 || start.width > 0xFFFF || start.height > 0xFFFF)
        throw GIFException(GifFailure::invalid_dimensions);
}

GifAnimationWriter::~GifAnimationWriter() = default;

void GifAnimationWriter::add_frame(const TBitmap& frame, FrameDelay delay)
{
    if (frame.width() != start_.width || frame.height() != start_.height)
        throw GIFException(GifFailure::invalid_dimensions);
    const auto width = static_cast<std::size_t>(start_.width);
    Held held;
    held.delay = hundredths(delay);
    held.bgr.resize(width * static_cast<std::size_t>(start_.height) * 3);
    const bool alpha = frame.pixel_format() == PixelFormat::bits32 && frame.transparent();
    bool any_transparent = false;
    if (alpha)
        held.opaque.resize(width * static_cast<std::size_t>(start_.height));
    for (std::int32_t y = 0; y < start_.height; ++y) {
        std::uint8_t* out = held.bgr.data() + static_cast<std::size_t>(y) * width * 3;
        if (!alpha) {
            frame.read_row_bgr(y, out);
            continue;
        }
        const std::uint8_t* in = frame.row(y);
        std::uint8_t* opaque = held.opaque.data() + static_cast<std::size_t>(y) * width;
        for (std::size_t x = 0; x < width; ++x) {
            std::memcpy(out + 3 * x, in + 4 * x, 3);
            // A GIF pixel is shown or not; half-transparent ones are shown.
            opaque[x] = in[4 * x + 3] >= 128 ? 1 : 0;
            any_transparent = any_transparent || opaque[x] == 0;
        }
    }
    if (!any_transparent)
        held.opaque.clear();
    frames_.push_back(std::move(held));
}

void GifAnimationWriter::finish(ByteSink& sink)
{
    const std::int32_t width = start_.width, height = start_.height;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);

    // One palette for every frame, one entry kept for the transparent index
    // that leaves what is shown as it is.
    std::optional<TGIFPalette> exact = distinct_frame_colours(frames_, pixels, 255);
    TGIFPalette palette;
    if (exact) {
        palette = std::move(*exact);
    } else {
        TColorQuantizer quantizer(255);
        std::vector<std::uint8_t> run;
        for (const Held& frame : frames_) {
            if (frame.opaque.empty()) {
                for (std::int32_t y = 0; y < height; ++y)
                    quantizer.AddPixels(frame.bgr.data() + static_cast<std::size_t>(y) * width * 3, width);
                continue;
            }
            run.clear();
            for (std::size_t i = 0; i < pixels; ++i)
                if (frame.opaque[i] != 0)
                    run.insert(run.end(), frame.bgr.data() + 3 * i, frame.bgr.data() + 3 * i + 3);
            quantizer.AddPixels(run.data(), static_cast<int>(run.size() / 3));
        }
        palette = quantizer.MakePalette();
    }
    if (palette.empty())
        palette.push_back({});
    const auto transparent = static_cast<std::uint8_t>(palette.size());
    const int allowed = exact ? 0 : options_.unchanged_error;

    TGIFImage image;
    image.header().descriptor().width = static_cast<std::uint16_t>(width);
    image.header().descriptor().height = static_cast<std::uint16_t>(height);
    image.header().descriptor().background_index = options_.background_index;
    image.header().descriptor().aspect_ratio = options_.aspect_ratio;
    TGIFGlobalColorMap& global = image.header().color_map();
    for (const GifColour& c : palette)
        global.AppendColor(pack_colour(c));
    global.AppendColor(0);

    // What a browser shows after each frame, as indices (transparent where
    // nothing is), and the colour each shown pixel was meant to be when it
    // was written.
    std::vector<std::uint8_t> shown(pixels, transparent);
    std::vector<std::uint8_t> meant(pixels * 3, 0);
    std::vector<std::uint8_t> chosen(pixels);
    const FrameLookup lookup(palette, transparent);
    Box previous;

    for (std::size_t f = 0; f < frames_.size(); ++f) {
        const Held& frame = frames_[f];
        // Pixels that turn transparent: only clearing the previous frame's
        // rectangle to the background takes what is shown away, so that
        // rectangle grows to hold them all and is redrawn where it must.
        if (!frame.opaque.empty() && f > 0) {
            Box clear;
            for (std::int32_t y = 0; y < height; ++y)
                for (std::int32_t x = 0; x < width; ++x) {
                    const std::size_t i = static_cast<std::size_t>(y) * width + x;
                    if (frame.opaque[i] == 0 && shown[i] != transparent)
                        clear.add(x, y);
                }
            if (!clear.empty()) {
                TGIFSubImage& last = image.frame(image.frame_count() - 1);
                const Box grown = previous.joined(clear);
                std::vector<std::uint8_t> indices(static_cast<std::size_t>(grown.right - grown.left) *
                                                      static_cast<std::size_t>(grown.bottom - grown.top),
                                                  transparent);
                const auto old = std::as_const(last).pixels();
                const std::size_t grown_width = static_cast<std::size_t>(grown.right - grown.left);
                for (std::int32_t y = previous.top; y < previous.bottom; ++y)
                    std::memcpy(indices.data() + static_cast<std::size_t>(y - grown.top) * grown_width +
                                    static_cast<std::size_t>(previous.left - grown.left),
                                old.data() + static_cast<std::size_t>(y - previous.top) *
                                                 static_cast<std::size_t>(previous.right - previous.left),
                                static_cast<std::size_t>(previous.right - previous.left));
                last.PlaceFrame(grown.left, grown.top, grown.right - grown.left, grown.bottom - grown.top);
                std::copy(indices.begin(), indices.end(), last.pixels().begin());
                last.graphic_control()->set_disposal(clear_disposal);
                for (std::int32_t y = grown.top; y < grown.bottom; ++y)
                    std::fill_n(shown.begin() + static_cast<std::ptrdiff_t>(y) * width + grown.left,
                                grown.right - grown.left, transparent);
            }
        }

        // The frame on the palette with its error diffused; a pixel still
        // within the allowance of what it was meant to be keeps what is shown.
        TFloydSteinbergDitherer<FrameLookup> engine(width, lookup);
        walk_pixels(engine, height, [&](auto& e, int y, int x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x);
            const std::uint8_t* target = frame.bgr.data() + 3 * i;
            std::uint8_t* was = meant.data() + 3 * i;
            std::uint8_t blue = target[0], green = target[1], red = target[2];
            if (!frame.opaque.empty() && frame.opaque[i] == 0) {
                lookup.choose(transparent);
            } else if (shown[i] != transparent && std::abs(target[0] - was[0]) <= allowed &&
                       std::abs(target[1] - was[1]) <= allowed && std::abs(target[2] - was[2]) <= allowed) {
                lookup.choose(shown[i]);
            } else {
                lookup.choose_nearest();
                std::memcpy(was, target, 3);
            }
            chosen[i] = e.Dither(red, green, blue);
        });

        Box changed;
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * width + x;
                if (chosen[i] != shown[i])
                    changed.add(x, y);
            }
        // A frame that changes nothing still holds its delay.
        if (changed.empty())
            changed = {0, 0, std::min(width, 1), std::min(height, 1)};

        auto out = std::make_unique<TGIFSubImage>(image);
        if (f == 0 && start_.plays != 1) {
            auto loop = std::make_unique<TGIFAppExtNSLoop>(*out);
            // Plays after the first.
            loop->set_loops(static_cast<std::uint16_t>(
                start_.plays == 0 ? 0 : std::min<std::uint32_t>(start_.plays - 1, 0xFFFF)));
            out->AddExtension(std::move(loop));
        }
        auto control = std::make_unique<TGIFGraphicControlExtension>(*out);
        control->set_delay(frame.delay);
        control->set_disposal(keep_disposal);
        control->set_transparent(true);
        control->set_transparent_index(transparent);
        out->AddExtension(std::move(control));
        if (!changed.empty()) {
            out->PlaceFrame(changed.left, changed.top, changed.right - changed.left, changed.bottom - changed.top);
            std::uint8_t* to = out->pixels().data();
            for (std::int32_t y = changed.top; y < changed.bottom; ++y)
                for (std::int32_t x = changed.left; x < changed.right; ++x) {
                    const std::size_t i = static_cast<std::size_t>(y) * width + x;
                    *to++ = chosen[i] != shown[i] ? chosen[i] : transparent;
                    shown[i] = chosen[i];
                }
        }
        previous = changed;
        image.AddFrame(std::move(out));
    }
    frames_.clear();
    image.SaveToStream(sink);
}

}  // namespace fv
