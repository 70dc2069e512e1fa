/*
 * Reads a GIF in two ways: scan_gif walks its blocks and gathers facts without decoding pixels,
 * while GifFrameReader decodes its images one by one onto a canvas. The reader's constructor takes
 * the header from the stream, and next carries on from there. Each frame that next shows passes
 * through the same steps: undo the previous frame as its disposal asks, note the new rectangle and
 * disposal, save what lies beneath if it must come back, then draw. previous_, previous_disposal_
 * and saved_ carry that state to the following call, and row gives the canvas as the latest call
 * left it.
 */
#include "gif/gif_animation.h"

#include "platform/byte_order.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <utility>

namespace fv {

namespace {

constexpr std::uint8_t extension_introducer = 0x21;
constexpr std::uint8_t image_separator = 0x2C;

// Steps over data sub-blocks up to their terminator; false when the file
// ends first.
bool skip_sub_blocks(GifReadStream& stream)
{
    // Each sub-block is a length byte and that many bytes; length 0 ends the chain. The remaining
    // bytes are checked before skipping so that a cut-off block is reported as false.
    std::uint8_t size = 0;
    while (stream.read_byte(size)) {
        if (size == 0)
            return true;
        if (stream.remaining() < size)
            return false;
        stream.skip(size);
    }
    return false;
}

bool read_bytes(GifReadStream& stream, std::uint8_t* to, std::size_t count)
{
    return stream.read_some(to, count) == count;
}

bool is_signature(const std::uint8_t* bytes)
{
    // Letter case is ignored and the version after the three letters is not looked at.
    return std::toupper(bytes[0]) == 'G' && std::toupper(bytes[1]) == 'I' && std::toupper(bytes[2]) == 'F';
}

bool is_loop_application(const std::array<std::uint8_t, 11>& id)
{
    return std::memcmp(id.data(), "NETSCAPE2.0", 11) == 0 || std::memcmp(id.data(), "ANIMEXTS1.0", 11) == 0;
}

// The application extension after its label: the loop count of a looping
// extension, into scan.
bool scan_application(GifReadStream& stream, GifScan& scan)
{
    std::uint8_t size = 0;
    if (!stream.read_byte(size))
        return false;
    // Without an 11-byte identifier the byte just read is an ordinary sub-block length, so it is
    // put back for skip_sub_blocks to start from.
    if (size != 11) {
        stream.put_back();
        return skip_sub_blocks(stream);
    }
    std::array<std::uint8_t, 11> id{};
    if (!read_bytes(stream, id.data(), id.size()))
        return false;
    if (is_loop_application(id)) {
        std::array<std::uint8_t, 3> loop{};
        const std::size_t at = stream.position();
        // The low three bits of the first byte must be 1 for a loop count to follow in the next
        // two. The first count found wins over later ones.
        if (stream.read_byte(size) && size >= 3 && read_bytes(stream, loop.data(), 3) && (loop[0] & 7) == 1 &&
            !scan.loops)
            scan.loops = load_u16(&loop[1]);
        // Goes back to the first data sub-block whatever was read above, so that the skip below
        // starts on a length byte.
        stream.seek(at);
    }
    return skip_sub_blocks(stream);
}

}  // namespace

GifScan scan_gif(std::span<const std::uint8_t> file)
{
    GifScan scan;
    GifReadStream stream(file);
    std::array<std::uint8_t, 13> head{};
    if (!read_bytes(stream, head.data(), head.size()))
        return scan;
    if (!is_signature(head.data())) {
        // Some files carry four bytes of their own before the signature.
        stream.seek(4);
        if (!read_bytes(stream, head.data(), head.size()) || !is_signature(head.data()))
            return scan;
    }
    const int screen_width = load_u16(&head[6]), screen_height = load_u16(&head[8]);
    // The table has 2 << n entries of 3 bytes, n being the low three bits: n = 0 skips 6 bytes, n
    // = 7 skips 768.
    if (head[10] & 0x80)
        stream.skip(3u * (2u << (head[10] & 7)));

    // Carries the transparency flag from a graphic control to the next image, which uses it up.
    bool transparent_next = false;
    std::uint8_t byte = 0;
    while (stream.read_byte(byte)) {
        if (byte == 0x00)
            continue;
        if (byte == extension_introducer) {
            std::uint8_t label = 0;
            if (!stream.read_byte(label))
                break;
            if (label == 0xF9) {
                std::array<std::uint8_t, 2> control{};
                const std::size_t at = stream.position();
                if (read_bytes(stream, control.data(), 2)) {
                    // control[0] is the block's length, control[1] its flags: bit 0 for a
                    // transparent colour, bits 2 to 4 for the disposal. 0x09 has both a
                    // transparent colour and disposal 2, clearing to the background.
                    transparent_next = transparent_next || (control[1] & 0x01) != 0;
                    if (((control[1] >> 2) & 7) == 2)
                        scan.may_be_transparent = true;
                }
                // The two bytes were only peeked at; skipping has to begin at the length byte.
                stream.seek(at);
                if (!skip_sub_blocks(stream))
                    break;
            } else if (label == 0xFF) {
                if (!scan_application(stream, scan))
                    break;
            } else if (label == 0x01 || label == 0xFE) {
                if (!skip_sub_blocks(stream))
                    break;
            } else {
                // An unknown label ends the walk, and what was gathered so far is returned.
                break;
            }
        } else if (byte == image_separator) {
            std::array<std::uint8_t, 9> d{};
            if (!read_bytes(stream, d.data(), d.size()))
                break;
            // Counted before its data is walked, so an image cut off after its descriptor is
            // included.
            ++scan.images;
            int left = load_u16(&d[0]), top = load_u16(&d[2]), width = load_u16(&d[4]), height = load_u16(&d[6]);
            if (width == 0 || height == 0) {
                width = screen_width;
                height = screen_height;
            }
            // Widened because 65535 × 65535 does not fit 32 bits. Among images of equal size the
            // first is kept.
            if (std::int64_t{width} * height > scan.largest_image()) {
                scan.largest_width = width;
                scan.largest_height = height;
            }
            if (transparent_next || left > 0 || top > 0 || width < screen_width || height < screen_height)
                scan.may_be_transparent = true;
            transparent_next = false;
            if (d[8] & 0x80)
                stream.skip(3u * (2u << (d[8] & 7)));
            stream.skip(1);  // the minimum code size
            if (!skip_sub_blocks(stream))
                break;
        } else {
            break;
        }
    }
    return scan;
}

GifFrameReader::GifFrameReader(std::span<const std::uint8_t> file) : stream_(file)
{
    image_.header().LoadFromStream(stream_);
    width_ = image_.Width();
    height_ = image_.Height();
    canvas_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
    // White with alpha 0, the same value a cleared rectangle gets in dispose_previous.
    for (std::size_t at = 0; at < canvas_.size(); at += 4)
        std::memcpy(canvas_.data() + at, "\xFF\xFF\xFF\x00", 4);
}

GifFrameReader::Rect GifFrameReader::clipped(const TGIFSubImage& frame) const noexcept
{
    // Right and bottom are exclusive. On a canvas 100 wide, a frame at 90 of width 20 covers 90 to
    // 100; one at 120 gives 100 to 100, which is empty.
    return {std::min(frame.left(), width_), std::min(frame.top(), height_),
            std::min(frame.left() + frame.width(), width_), std::min(frame.top() + frame.height(), height_)};
}

void GifFrameReader::dispose_previous() noexcept
{
    // Holds before the first frame and after one that lay wholly outside the canvas.
    if (previous_.empty())
        return;
    const std::size_t bytes = static_cast<std::size_t>(previous_.right - previous_.left) * 4;
    for (std::int32_t y = previous_.top; y < previous_.bottom; ++y) {
        std::uint8_t* out = canvas_.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                                              static_cast<std::size_t>(previous_.left)) *
                                                 4;
        // Disposals other than 2 and 3 leave the pixels standing. saved_ holds the clipped
        // rectangle with its rows packed, hence the offset from previous_.top.
        if (previous_disposal_ == 2)
            for (std::size_t x = 0; x < bytes; x += 4)
                std::memcpy(out + x, "\xFF\xFF\xFF\x00", 4);
        else if (previous_disposal_ == 3)
            std::memcpy(out, saved_.data() + static_cast<std::size_t>(y - previous_.top) * bytes, bytes);
    }
}

void GifFrameReader::draw(TGIFSubImage& frame, const Rect& rect)
{
    const TGIFColorMap& map = frame.EffectiveColorMap();
    // Indices past the map's entries show black.
    std::array<std::uint8_t, 256 * 4> colours{};
    // All 256 entries are filled, so any index byte can be looked up without a check.
    for (int i = 0; i < 256; ++i) {
        const GifColour c = i < map.count() ? map.entry(i) : GifColour{};
        colours[4 * i] = c.blue;
        colours[4 * i + 1] = c.green;
        colours[4 * i + 2] = c.red;
        colours[4 * i + 3] = 255;
    }
    // No index byte equals -1, so without a transparent colour every pixel is drawn.
    const int transparent =
        frame.transparent() && frame.graphic_control() != nullptr ? frame.graphic_control()->transparent_index() : -1;
    const std::span<const std::uint8_t> pixels = std::as_const(frame).pixels();
    const auto frame_width = static_cast<std::size_t>(frame.width());
    for (std::int32_t y = rect.top; y < rect.bottom; ++y) {
        // The frame's rows keep their full width even when the rectangle is clipped, so offsets
        // count from the frame's own corner.
        const std::uint8_t* in = pixels.data() + static_cast<std::size_t>(y - frame.top()) * frame_width;
        std::uint8_t* out = canvas_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) * 4;
        for (std::int32_t x = rect.left; x < rect.right; ++x) {
            const std::uint8_t index = in[x - frame.left()];
            if (index != transparent)
                std::memcpy(out + 4 * static_cast<std::size_t>(x), colours.data() + 4 * std::size_t{index}, 4);
        }
    }
}

bool GifFrameReader::next(std::uint16_t& delay)
{
    for (;;) {
        std::uint8_t byte = 0;
        do {
            if (!stream_.read_byte(byte))
                return false;
        } while (byte == 0x00);
        // Any other byte, the trailer among them, ends the animation.
        if (byte != extension_introducer && byte != image_separator)
            return false;
        // The sub-image reads its blocks from the introducer or separator on, so that byte has to
        // be back in the stream.
        stream_.put_back();
        auto frame = std::make_unique<TGIFSubImage>(image_);
        frame->LoadFromStream(stream_, FramePixels::kept);
        // Extensions with no image after them.
        if (frame->Empty())
            continue;

        // Must run before previous_ and previous_disposal_ are overwritten below, as it still
        // needs the old frame's values.
        dispose_previous();
        const TGIFGraphicControlExtension* control = frame->graphic_control();
        delay = control != nullptr ? control->delay() : 0;
        previous_disposal_ = control != nullptr ? control->disposal() : 0;
        previous_ = clipped(*frame);
        // Saved after the old frame is disposed of and before this one is drawn; at any other
        // point the wrong pixels would be restored.
        if (previous_disposal_ == 3 && !previous_.empty()) {
            const std::size_t bytes = static_cast<std::size_t>(previous_.right - previous_.left) * 4;
            saved_.resize(bytes * static_cast<std::size_t>(previous_.bottom - previous_.top));
            for (std::int32_t y = previous_.top; y < previous_.bottom; ++y)
                std::memcpy(saved_.data() + static_cast<std::size_t>(y - previous_.top) * bytes,
                            row(y) + static_cast<std::size_t>(previous_.left) * 4, bytes);
        }
        if (!previous_.empty())
            draw(*frame, previous_);
        // A frame wholly outside the canvas still counts, since its delay and the disposal before
        // it have taken effect.
        return true;
    }
}

}  // namespace fv
