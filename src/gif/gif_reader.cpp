// Reading a GIF file into the image model.
#include "gif/gif_image.h"
#include "gif/lzw_decoder.h"

#include <array>
#include <cctype>

namespace fv {

namespace {

constexpr std::uint8_t extension_introducer = 0x21;
constexpr std::uint8_t image_separator = 0x2C;
constexpr std::uint8_t trailer = 0x3B;

std::uint16_t read_u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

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
            frame.image().DispatchWarning(&frame, 1, gif_text::invalid_introducer);
            break;
        }
        const ExtensionClass* found = resolve_extension_class(stream);
        if (found == nullptr)
            throw GIFException(gif_text::unknown_extension);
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
        image.DispatchWarning(&image, 1, gif_text::invalid_trailer);
}

}  // namespace

void decode_frame_pixels(TGIFSubImage& frame, GifReadStream& stream)
{
    const std::uint8_t fill =
        frame.transparent() && frame.graphic_control() != nullptr ? frame.graphic_control()->transparent_index() : 0;
    const std::uint64_t pixels = static_cast<std::uint64_t>(frame.width()) * static_cast<std::uint64_t>(frame.height());
    frame.pixels_.clear();
    frame.pixels_.shrink_to_fit();
    if (pixels > 0) {
        frame.image().budget().reserve(frame.width(), frame.height());
        // A frame far larger than its own data could ever fill is not
        // decoded: a few bytes must not claim gigabytes.
        if (pixels > most_pixels_from(image_data_bytes(stream), first_byte(stream)))
            throw GIFException(gif_text::premature_end);
        frame.new_pixel_array(fill);
    }
    TLZWDecoder decoder(stream, [&frame](std::string_view text) { frame.image().DispatchWarning(&frame, 1, text); });
    decoder.Decode(frame.pixels_, frame.width(), frame.height(), frame.interlaced());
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
            throw GIFException(gif_text::invalid_signature);
    }
    std::array<std::uint8_t, 7> lsd{};
    stream.read_exact(lsd.data(), lsd.size());
    descriptor_ = {read_u16(&lsd[0]), read_u16(&lsd[2]), lsd[4], lsd[5], lsd[6]};
    if (descriptor_.packed & 0x80)
        color_map_.LoadFromStream(stream, 2 << (descriptor_.packed & 7));
    else
        color_map_.Clear();
}

void TGIFSubImage::LoadFromStream(GifReadStream& stream)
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
    descriptor_ = {d[0], read_u16(&d[1]), read_u16(&d[3]), read_u16(&d[5]), read_u16(&d[7]), d[9]};
    if (descriptor_.width == 0 || descriptor_.height == 0) {
        descriptor_.height = static_cast<std::uint16_t>(image_.Height());
        descriptor_.width = static_cast<std::uint16_t>(image_.Width());
        image_.DispatchWarning(this, 1, gif_text::exceeds_screen);
    }
    if (descriptor_.packed & 0x80)
        color_map_.LoadFromStream(stream, 2 << (descriptor_.packed & 7));
    decode_frame_pixels(*this, stream);
}

void TGIFImage::read_frames(GifReadStream& stream)
{
    std::uint8_t byte = 0;
    if (!next_non_zero(stream, byte))
        return;
    while (byte != trailer) {
        stream.put_back();
        if (byte != extension_introducer && byte != image_separator) {
            DispatchWarning(this, 1, gif_text::unknown_block_type);
            stream.put_back();
            return;
        }
        auto frame = std::make_unique<TGIFSubImage>(*this);
        frame->LoadFromStream(stream);
        frames_.push_back(std::move(frame));
        if (!next_non_zero(stream, byte))
            return;
    }
    stream.put_back();
}

void TGIFImage::LoadFromStream(GifReadStream& stream, PixelBudget& budget)
{
    ResetImage();
    const std::size_t start = stream.position();
    budget_ = &budget;
    struct Restore {
        PixelBudget*& budget;
        ~Restore() { budget = &unlimited_pixels(); }
    } restore{budget_};
    try {
        header_.LoadFromStream(stream);
        read_frames(stream);
        read_trailer(*this, stream);
    } catch (...) {
        stream.seek(start);
        throw;
    }
}

void TGIFImage::LoadFromBytes(std::span<const std::uint8_t> bytes, PixelBudget& budget)
{
    GifReadStream stream(bytes);
    LoadFromStream(stream, budget);
}

}  // namespace fv
