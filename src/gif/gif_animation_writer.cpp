#include "gif/gif_animation_writer.h"

#include "gif/color_lookup.h"
#include "gif/color_quantizer.h"
#include "gif/dither.h"
#include "gif/gif_image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unordered_set>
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

// The lookup of the frame's palette, or for the pixel about to be mapped a
// choice made beforehand: the colour already shown, kept under the
// transparent index with its error diffused like any, or the transparent
// index with no error at all.
class FrameLookup {
public:
    void use(const TPaletteColorLookup& nearest, std::uint8_t transparent) noexcept
    {
        nearest_ = &nearest;
        transparent_ = transparent;
    }
    void choose_nearest() const noexcept { choice_ = Choice::nearest; }
    void choose_transparent() const noexcept { choice_ = Choice::transparent; }
    void choose_kept(std::uint32_t shown) const noexcept
    {
        choice_ = Choice::kept;
        kept_ = shown;
    }

    std::uint8_t Lookup(std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) const
    {
        if (choice_ == Choice::nearest)
            return nearest_->Lookup(red, green, blue);
        if (choice_ == Choice::kept) {
            blue = static_cast<std::uint8_t>(kept_);
            green = static_cast<std::uint8_t>(kept_ >> 8);
            red = static_cast<std::uint8_t>(kept_ >> 16);
        }
        return transparent_;
    }

private:
    enum class Choice : std::uint8_t { nearest, transparent, kept };
    const TPaletteColorLookup* nearest_ = nullptr;
    std::uint8_t transparent_ = 0;
    mutable Choice choice_ = Choice::nearest;
    mutable std::uint32_t kept_ = 0;
};

// Up to limit colours, exactly, in the order they first appear; none once
// there are more.
class DistinctColours {
public:
    explicit DistinctColours(std::size_t limit) : limit_(limit) {}

    // False once there are too many.
    bool add(const std::uint8_t* bgr)
    {
        // Neighbours mostly repeat a colour.
        const std::uint32_t key = colour_key(bgr);
        if (key == last_)
            return true;
        last_ = key;
        if (seen_.insert(key).second) {
            if (palette_.size() == limit_)
                return false;
            palette_.push_back({bgr[2], bgr[1], bgr[0]});
        }
        return true;
    }
    TGIFPalette take() { return std::move(palette_); }

private:
    std::size_t limit_;
    std::unordered_set<std::uint32_t> seen_;
    TGIFPalette palette_;
    std::uint32_t last_ = 0xFFFFFFFF;
};

// Up to limit colours of every opaque pixel of the frames; none when there
// are more.
template <class Frames>
std::optional<TGIFPalette> distinct_frame_colours(const Frames& frames, std::size_t pixels, std::size_t limit)
{
    DistinctColours colours(limit);
    for (const auto& frame : frames)
        for (std::size_t i = 0; i < pixels; ++i)
            if ((frame.opaque.empty() || frame.opaque[i] != 0) && !colours.add(frame.bgr.data() + 3 * i))
                return std::nullopt;
    return colours.take();
}

// A palette for pixels given one after another: their own colours where
// there are at most 255, else the octree's.
TGIFPalette palette_for(const std::vector<std::uint8_t>& bgr, TColorQuantizer& quantizer)
{
    const int count = static_cast<int>(bgr.size() / 3);
    DistinctColours colours(255);
    bool exact = true;
    for (int i = 0; i < count && exact; ++i)
        exact = colours.add(bgr.data() + 3 * static_cast<std::size_t>(i));
    if (exact)
        return colours.take();
    quantizer.Clear();
    quantizer.AddPixels(bgr.data(), count);
    return quantizer.MakePalette();
}

// The summed squared distance of the pixels to their nearest entries, from
// every step-th pixel.
std::uint64_t palette_error(const TPaletteColorLookup& lookup, const std::vector<std::uint8_t>& bgr, std::size_t step)
{
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i + 3 <= bgr.size(); i += 3 * step) {
        std::uint8_t blue = bgr[i], green = bgr[i + 1], red = bgr[i + 2];
        lookup.Lookup(red, green, blue);
        const int db = blue - bgr[i], dg = green - bgr[i + 1], dr = red - bgr[i + 2];
        sum += static_cast<std::uint64_t>(db * db + dg * dg + dr * dr);
    }
    return sum * step;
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
    // Kept for the frames' own palettes, its memory with it.
    TColorQuantizer quantizer(255);
    if (exact) {
        palette = std::move(*exact);
    } else {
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
    const auto global_transparent = static_cast<std::uint8_t>(palette.size());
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

    // What a browser shows after each frame, as colours (nothing_shown where
    // nothing is), and the colour each shown pixel was meant to be when it
    // was written.
    constexpr std::uint32_t nothing_shown = 0xFFFFFFFF;
    std::vector<std::uint32_t> shown(pixels, nothing_shown);
    std::vector<std::uint8_t> meant(pixels * 3, 0);
    // Per pixel of the frame at hand: what it asks for, and its index.
    enum : std::uint8_t { transparent_pixel, kept_pixel, fresh_pixel };
    std::vector<std::uint8_t> wants(pixels);
    std::vector<std::uint8_t> chosen(pixels);
    std::vector<std::uint8_t> fresh;
    const TPaletteColorLookup global_lookup(palette);
    FrameLookup lookup;
    Box previous;
    std::uint8_t previous_transparent = global_transparent;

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
                    if (frame.opaque[i] == 0 && shown[i] != nothing_shown)
                        clear.add(x, y);
                }
            if (!clear.empty()) {
                TGIFSubImage& last = image.frame(image.frame_count() - 1);
                const Box grown = previous.joined(clear);
                std::vector<std::uint8_t> indices(static_cast<std::size_t>(grown.right - grown.left) *
                                                      static_cast<std::size_t>(grown.bottom - grown.top),
                                                  previous_transparent);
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
                                grown.right - grown.left, nothing_shown);
            }
        }

        // A pixel still within the allowance of what it was meant to be
        // keeps what is shown; the others are the frame's to write.
        fresh.clear();
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::uint8_t* target = frame.bgr.data() + 3 * i;
            std::uint8_t* was = meant.data() + 3 * i;
            if (!frame.opaque.empty() && frame.opaque[i] == 0) {
                wants[i] = transparent_pixel;
            } else if (shown[i] != nothing_shown && std::abs(target[0] - was[0]) <= allowed &&
                       std::abs(target[1] - was[1]) <= allowed && std::abs(target[2] - was[2]) <= allowed) {
                wants[i] = kept_pixel;
            } else {
                wants[i] = fresh_pixel;
                std::memcpy(was, target, 3);
                if (!exact)
                    fresh.insert(fresh.end(), target, target + 3);
            }
        }

        // The frame's own palette for what it writes where the one palette
        // lacks its colours: a long pan drifts away from any palette shared
        // by all its frames. Its table costs at most 768 bytes.
        std::optional<TGIFPalette> local;
        std::optional<TPaletteColorLookup> local_lookup;
        // An estimate is enough to choose by.
        const std::size_t step = 4;
        const std::uint64_t worth = std::uint64_t{512} * 768;
        const std::uint64_t shared_error = fresh.empty() ? 0 : palette_error(global_lookup, fresh, step);
        if (shared_error > worth) {
            TGIFPalette own = palette_for(fresh, quantizer);
            local_lookup.emplace(own);
            const std::uint64_t own_error = palette_error(*local_lookup, fresh, step);
            // Worth its table: the error it saves weighed at 512 (squared
            // error summed over the pixels) per byte the table costs, and
            // clearly less error, since a new palette also changes what the
            // shown pixels are compared with.
            if (shared_error * 4 > own_error * 5 && shared_error - own_error > worth)
                local = std::move(own);
            else
                local_lookup.reset();
        }
        const TGIFPalette& colours = local ? *local : palette;
        const auto transparent = local ? static_cast<std::uint8_t>(local->size()) : global_transparent;
        lookup.use(local ? *local_lookup : global_lookup, transparent);

        // Three eighths of the error diffused: the full error's noise costs more in
        // closeness and bytes than the tone it keeps smooth.
        TFloydSteinbergDitherer<FrameLookup> engine(width, lookup, 3);
        walk_pixels(engine, height, [&](auto& e, int y, int x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x);
            const std::uint8_t* target = frame.bgr.data() + 3 * i;
            std::uint8_t blue = target[0], green = target[1], red = target[2];
            if (wants[i] == transparent_pixel)
                lookup.choose_transparent();
            else if (wants[i] == kept_pixel)
                lookup.choose_kept(shown[i]);
            else
                lookup.choose_nearest();
            chosen[i] = e.Dither(red, green, blue);
        });
        // What a written pixel shows; a pixel that would show what it does
        // already need not be written.
        const auto written = [&](std::size_t i) {
            const GifColour c = colours[chosen[i]];
            const std::uint8_t bgr[3] = {c.blue, c.green, c.red};
            return colour_key(bgr);
        };
        for (std::size_t i = 0; i < pixels; ++i)
            if (wants[i] == fresh_pixel && written(i) == shown[i])
                wants[i] = kept_pixel;

        Box changed;
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * width + x;
                if (wants[i] == fresh_pixel)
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
        // The transparent index is checked against the frame's own table.
        if (local) {
            for (const GifColour& c : *local)
                out->color_map().AppendColor(pack_colour(c));
            out->color_map().AppendColor(0);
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
                    if (wants[i] == fresh_pixel) {
                        *to++ = chosen[i];
                        shown[i] = written(i);
                    } else {
                        *to++ = transparent;
                    }
                }
        }
        previous = changed;
        previous_transparent = transparent;
        // Its pixels are no longer needed: let go of them.
        std::vector<std::uint8_t>().swap(frames_[f].bgr);
        image.AddFrame(std::move(out));
    }
    frames_.clear();
    image.SaveToStream(sink);
}

}  // namespace fv
