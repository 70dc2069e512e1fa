// Reading a GIF file into the image model.
#include "gif/gif_image.h"
#include "gif/lzw_decoder.h"
#include "platform/byte_order.h"

#include <array>
#include <cctype>

namespace fv {

namespace {

constexpr std::uint8_t extension_introducer = 0x21;
constexpr std::uint8_t image_separator = 0x2C;
constexpr std::uint8_t trailer = 0x3B;

bool is_gif_signature(const std::array<std::uint8_t, 6>& bytes)
{
    return std::toupper(bytes[0]) == 'G' && std::toupper(bytes[1]) == 'I' && std::toupper(bytes[2]) == 'F';
}

// Reads bytes until one is not 0x00; false when the stream ends first.
bool next_non_zero(GifReadStream& stream, std::uint8_t& byte)
{
    while (stream.read_byte(byte))
        if (byte != 0)
            return true;
    return false;
}

// The extensions in front of a frame's image descriptor.
void read_extensions(TGIFSubImage& frame, GifReadStream& stream)
{
    std::uint8_t byte = 0;
    if (!stream.read_byte(byte))
        return;
    while (byte != image_separator && byte != trailer) {
        if (byte != extension_introducer) {
            frame.image().DispatchWarning(&frame, 1, GifFailure::invalid_introducer);
            break;
        }
        const ExtensionClass* found = resolve_extension_class(stream);
        if (found == nullptr)
            throw GIFException(GifFailure::unknown_extension);
        stream.put_back();
        std::unique_ptr<TGIFExtension> extension = found->create(frame);
        extension->LoadFromStream(stream);
        frame.AddExtension(std::move(extension));
        if (!stream.read_byte(byte))
            return;
    }
    stream.put_back();
}

// The minimum code size, without moving the stream.
std::uint8_t first_byte(GifReadStream stream)
{
    std::uint8_t byte = 0;
    stream.read_byte(byte);
    return byte;
}

// The bytes of one frame's LZW data: its sub-blocks up to the terminator or
// the end of the stream, without moving the stream.
std::size_t image_data_bytes(GifReadStream stream)
{
    std::size_t bytes = 0;
    std::uint8_t size = 0;
    stream.skip(1);
    while (stream.read_byte(size) && size != 0) {
        const std::size_t before = stream.remaining();
        stream.skip(size);
        bytes += before - stream.remaining();
    }
    return bytes;
}

void read_trailer(TGIFImage& image, GifReadStream& stream)
{
    std::uint8_t byte = 0;
    if (stream.read_byte(byte) && byte != trailer)
        image.DispatchWarning(&image, 1, GifFailure::invalid_trailer);
}

}  // namespace

void decode_frame_pixels(TGIFSubImage& frame, GifReadStream& stream, FramePixels use)
{
    const std::uint8_t fill =
        frame.transparent() && frame.graphic_control() != nullptr ? frame.graphic_control()->transparent_index() : 0;
    frame.pixels_.clear();
    frame.pixels_.shrink_to_fit();
    if (use == FramePixels::kept) {
        // Data that ends early leaves the rest of the frame at its fill. A
        // frame of more pixels than its screen, though, is bounded by nothing
        // the run checks: one that its data could never fill is not decoded,
        // so that a few bytes cannot claim gigabytes.
        const auto area = [](int width, int height) {
            return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
        };
        const std::uint64_t pixels = area(frame.width(), frame.height());
        if (pixels > area(frame.image().Width(), frame.image().Height()) &&
            pixels > most_pixels_from(image_data_bytes(stream), first_byte(stream)))
            throw GIFException(GifFailure::premature_end);
        frame.new_pixel_array(fill);
    }
    TLZWDecoder decoder(stream, [&frame](GifFailure warning) { frame.image().DispatchWarning(&frame, 1, warning); });
    if (use == FramePixels::kept) {
        decoder.Decode(frame.pixels_, frame.width(), frame.height(), frame.interlaced());
        frame.filled_in_ = !decoder.reached_every_pixel();
    } else {
        decoder.Check(frame.width(), frame.height());
    }
}

void TGIFHeader::LoadFromStream(GifReadStream& stream)
{
    const std::size_t start = stream.position();
    std::array<std::uint8_t, 6> signature{};
    stream.read_exact(signature.data(), signature.size());
    if (!is_gif_signature(signature)) {
        // Some files carry four bytes of their own before the signature.
        stream.seek(start);
        stream.skip(4);
        stream.read_exact(signature.data(), signature.size());
        if (!is_gif_signature(signature))
            throw GIFException(GifFailure::invalid_signature);
    }
    std::array<std::uint8_t, 7> lsd{};
    stream.read_exact(lsd.data(), lsd.size());
    descriptor_ = {load_u16(&lsd[0]), load_u16(&lsd[2]), lsd[4], lsd[5], lsd[6]};
    if (descriptor_.packed & 0x80)
        color_map_.LoadFromStream(stream, 2 << (descriptor_.packed & 7));
    else
        color_map_.Clear();
}

void TGIFSubImage::LoadFromStream(GifReadStream& stream, FramePixels pixels)
{
    Clear();
    read_extensions(*this, stream);
    std::uint8_t byte = 0;
    if (!stream.read_byte(byte))
        return;
    stream.put_back();
    if (byte == trailer || byte == 0x00)
        return;

    std::array<std::uint8_t, 10> d{};
    stream.read_exact(d.data(), d.size());
    descriptor_ = {d[0], load_u16(&d[1]), load_u16(&d[3]), load_u16(&d[5]), load_u16(&d[7]), d[9]};
    if (descriptor_.width == 0 || descriptor_.height == 0) {
        descriptor_.height = static_cast<std::uint16_t>(image_.Height());
        descriptor_.width = static_cast<std::uint16_t>(image_.Width());
        image_.DispatchWarning(this, 1, GifFailure::exceeds_screen);
    }
    if (descriptor_.packed & 0x80)
        color_map_.LoadFromStream(stream, 2 << (descriptor_.packed & 7));
    if (pixels != FramePixels::unread)
        decode_frame_pixels(*this, stream, pixels);
}

void TGIFImage::read_frames(GifReadStream& stream, GifLoad load)
{
    std::uint8_t byte = 0;
    if (!next_non_zero(stream, byte))
        return;
    while (byte != trailer) {
        stream.put_back();
        if (byte != extension_introducer && byte != image_separator) {
            DispatchWarning(this, 1, GifFailure::unknown_block_type);
            stream.put_back();
            return;
        }
        auto frame = std::make_unique<TGIFSubImage>(*this);
        if (load == GifLoad::first_layout) {
            frame->LoadFromStream(stream, FramePixels::unread);
            frames_.push_back(std::move(frame));
            return;
        }
        const bool kept = load == GifLoad::every_frame || frames_.empty();
        const bool with_pixels = load == GifLoad::every_frame || (load == GifLoad::first_frame && kept);
        frame->LoadFromStream(stream, with_pixels ? FramePixels::kept : FramePixels::checked);
        // Frames that are not kept are checked one at a time and dropped.
        if (kept)
            frames_.push_back(std::move(frame));
        if (!next_non_zero(stream, byte))
            return;
    }
    stream.put_back();
}

void TGIFImage::LoadFromStream(GifReadStream& stream, GifLoad load)
{
    ResetImage();
    const std::size_t start = stream.position();
    try {
        header_.LoadFromStream(stream);
        read_frames(stream, load);
        if (load != GifLoad::first_layout)
            read_trailer(*this, stream);
    } catch (...) {
        stream.seek(start);
        throw;
    }
}

void TGIFImage::LoadFromBytes(std::span<const std::uint8_t> bytes, GifLoad load)
{
    GifReadStream stream(bytes);
    LoadFromStream(stream, load);
}

}  // namespace fv
