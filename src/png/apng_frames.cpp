/*
 * Composes an animation's frames one at a time on a canvas of blue, green, red and alpha that
 * lives on between calls. Each call of next() undoes the last frame as its disposal asks, saves
 * the rectangle under the new frame if it must come back later, draws the new frame and hands over
 * the whole canvas. The constructor works out beforehand, from sizes and disposals alone, whether
 * rows can go without alpha and how much memory composing takes.
 */
#include "png/apng_frames.h"

#include "platform/errors.h"
#include "png/png_decoder.h"
#include "png/png_rows.h"

#include <algorithm>
#include <cstring>

namespace fv {

namespace {

// A browser treats a first frame disposed to the previous as disposed to the
// background: there is nothing before it.
ApngDispose disposal_of(const ApngLayout& layout, std::size_t index)
{
    const ApngDispose dispose = layout.frames[index].dispose;
    return index == 0 && dispose == ApngDispose::previous ? ApngDispose::background : dispose;
}

// Lays a pixel with alpha over one, neither premultiplied.
inline void blend_over(const std::uint8_t* source, std::uint8_t* target) noexcept
{
    const unsigned alpha = source[3];
    if (alpha == 255) {
        std::memcpy(target, source, 4);
        return;
    }
    if (alpha == 0)
        return;
    // Weights scaled by 255 × 255: the source's, and what shows of the target.
    const unsigned below = target[3] * (255 - alpha);
    // The total can't be zero, as alpha 0 has returned by now. Alpha 128 over an opaque target
    // gives below = 255 × 127 = 32385 and total = 65025, so colour 200 over 100 becomes 150 and
    // the target's alpha stays 255.
    const unsigned total = alpha * 255 + below;
    for (int c = 0; c < 3; ++c)
        target[c] = static_cast<std::uint8_t>((source[c] * alpha * 255 + target[c] * below + total / 2) / total);
    target[3] = static_cast<std::uint8_t>((total + 127) / 255);
}

}  // namespace

ApngFrames::ApngFrames(ApngLayout layout, bool has_alpha) : layout_(std::move(layout)), has_alpha_(has_alpha)
{
    const std::int64_t canvas = std::int64_t{layout_.width} * layout_.height;
    bool covered = false;
    bool cleared = false;
    std::int64_t saved = 0, frame = 0;
    for (std::size_t i = 0; i < layout_.frames.size(); ++i) {
        const ApngFrame& f = layout_.frames[i];
        const std::int64_t pixels = std::int64_t{f.width} * f.height;
        // Only the first frame has to fill the canvas: later ones are laid on pixels that are
        // opaque by then.
        if (i == 0)
            covered = pixels == canvas;
        // The last frame's disposal is never seen.
        const ApngDispose dispose = disposal_of(layout_, i);
        // A cleared rectangle is transparent until something covers it. Restoring what was there
        // before brings back opaque pixels, so it doesn't count here.
        cleared = cleared || (dispose == ApngDispose::background && i + 1 < layout_.frame_count);
        if (dispose == ApngDispose::previous)
            saved = std::max(saved, pixels);
        // Frames are decoded one after another, so the largest sets the cost, not their sum.
        frame = std::max(frame, pixels);
    }
    opaque_ = !has_alpha_ && covered && !cleared;
    // The decoded frame at three or four bytes a pixel, the rectangle kept for
    // its disposal, and the canvas itself when rows are handed over without
    // alpha from a row of their own.
    buffer_pixels_ = (frame * (has_alpha_ ? 4 : 3) + 3) / 4 + saved + (opaque_ ? canvas : 0);
}

void ApngFrames::dispose_previous()
{
    // Needs at least one frame shown. The canvas and saved_ must still be as that frame left them,
    // so this runs before next() saves or draws anything new.
    const std::size_t index = shown_ - 1;
    const ApngFrame& frame = layout_.frames[index];
    const ApngDispose dispose = disposal_of(layout_, index);
    if (dispose == ApngDispose::none)
        return;
    const std::size_t stride = std::size_t{layout_.width} * 4, bytes = std::size_t{frame.width} * 4;
    for (std::uint32_t r = 0; r < frame.height; ++r) {
        std::uint8_t* row = canvas_.data() + (std::size_t{frame.y} + r) * stride + std::size_t{frame.x} * 4;
        if (dispose == ApngDispose::background)
            std::memset(row, 0, bytes);
        else
            std::memcpy(row, saved_.data() + r * bytes, bytes);
    }
}

void ApngFrames::draw(const ApngFrame& frame)
{
    const std::vector<std::uint8_t> png = frame_png(layout_, frame);
    PngDecoder decoder(png);
    decoder.start({.expand = true, .blue_first = true});
    const auto channels = static_cast<std::size_t>(decoder.channels());
    // The loops below copy by the layout's sizes, so a decoded image of another size or sample
    // layout would take them past the end of its rows or of the canvas.
    if (decoder.width() != frame.width || decoder.height() != frame.height || (channels != 3 && channels != 4) ||
        decoder.row_bytes() != std::size_t{frame.width} * channels)
        throw Error(PngFailure::unsupported_format);
    PngPixels pixels;
    pixels.allocate(frame.height, decoder.row_bytes());
    decoder.read_image(pixels.rows());

    const std::size_t stride = std::size_t{layout_.width} * 4;
    for (std::uint32_t r = 0; r < frame.height; ++r) {
        const std::uint8_t* source = pixels.row(r);
        std::uint8_t* target = canvas_.data() + (std::size_t{frame.y} + r) * stride + std::size_t{frame.x} * 4;
        // Without alpha every pixel replaces what is under it, whichever blend the frame names.
        if (channels == 3) {
            for (std::uint32_t c = 0; c < frame.width; ++c, source += 3, target += 4) {
                std::memcpy(target, source, 3);
                target[3] = 255;
            }
        } else if (frame.blend == ApngBlend::source) {
            std::memcpy(target, source, std::size_t{frame.width} * 4);
        } else {
            for (std::uint32_t c = 0; c < frame.width; ++c, source += 4, target += 4)
                blend_over(source, target);
        }
    }
}

bool ApngFrames::next(RowSink& rows, FrameDelay& delay)
{
    if (shown_ >= layout_.frames.size()) {
        if (shown_ < layout_.frame_count)
            throw Error(IoFailure::stream_read);
        return false;
    }
    const ApngFrame& frame = layout_.frames[shown_];
    if (canvas_.empty())
        canvas_.assign(std::size_t{layout_.width} * layout_.height * 4, 0);  // transparent black
    else
        dispose_previous();
    // This has to come after the last frame's disposal, which may still read saved_ and changes
    // what lies under this frame, and before draw() overwrites the rectangle.
    if (disposal_of(layout_, shown_) == ApngDispose::previous) {
        const std::size_t stride = std::size_t{layout_.width} * 4, bytes = std::size_t{frame.width} * 4;
        saved_.resize(bytes * frame.height);
        for (std::uint32_t r = 0; r < frame.height; ++r)
            std::memcpy(saved_.data() + r * bytes,
                        canvas_.data() + (std::size_t{frame.y} + r) * stride + std::size_t{frame.x} * 4, bytes);
    }
    draw(frame);
    ++shown_;

    const std::size_t stride = std::size_t{layout_.width} * 4;
    for (std::uint32_t y = 0; y < layout_.height; ++y) {
        const std::uint8_t* row = canvas_.data() + y * stride;
        // The canvas row already has the layout a sink with alpha expects, so it is passed on
        // without a copy. Opaque rows drop every fourth byte on the way.
        if (!opaque_) {
            rows.add_row(row);
            continue;
        }
        std::uint8_t* out = rows.next_row();
        for (std::uint32_t x = 0; x < layout_.width; ++x)
            std::memcpy(out + std::size_t{x} * 3, row + std::size_t{x} * 4, 3);
        rows.add_row(out);
    }
    // A numerator of 5 with denominator 0 is 5/100, a twentieth of a second.
    delay = {frame.delay_numerator, frame.delay_denominator == 0 ? 100u : frame.delay_denominator};
    return true;
}

}  // namespace fv
