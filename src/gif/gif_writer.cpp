// Writing the image model as a GIF file.
#include "gif/gif_image.h"
#include "gif/lzw_encoder.h"

#include <algorithm>

namespace fv {

namespace {

void put_u16(ByteSink& sink, int value)
{
    sink.put(static_cast<std::uint8_t>(value));
    sink.put(static_cast<std::uint8_t>(value >> 8));
}

}  // namespace

void TGIFHeader::SaveToStream(ByteSink& sink, int version)
{
    // Must come before the writing: the packed byte put out below and the test for a colour table
    // both read descriptor_.packed.
    image_.RecomputePackedFields();
    static constexpr std::uint8_t signature_87a[] = {'G', 'I', 'F', '8', '7', 'a'};
    static constexpr std::uint8_t signature_89a[] = {'G', 'I', 'F', '8', '9', 'a'};
    sink.write(version >= 2 ? std::span(signature_89a) : std::span(signature_87a));
    put_u16(sink, descriptor_.width);
    put_u16(sink, descriptor_.height);
    sink.put(descriptor_.packed);
    sink.put(descriptor_.background_index);
    sink.put(descriptor_.aspect_ratio);
    if (descriptor_.packed & 0x80)
        color_map_.SaveToStream(sink);
}

void TGIFSubImage::SaveToStream(ByteSink& sink)
{
    for (const auto& extension : extensions_)
        extension->SaveToStream(sink);
    // A frame without pixels still puts its extensions in the file, but no image descriptor.
    if (pixels_.empty() || width() == 0 || height() == 0)
        return;

    // The low three bits hold the table's bits per pixel minus one, which the reader turns back
    // with 2 << n: a sorted table of 4 bits gives 0x80 | 0x20 | 3 = 0xA3, and 2 << 3 is 16
    // entries.
    if (color_map_.count() > 0)
        descriptor_.packed = static_cast<std::uint8_t>(0x80 | (color_map_.sorted() ? 0x20 : 0) |
                                                       ((color_map_.bits_per_pixel() - 1) & 7));
    else
        // The pixels go out in row order, so the interlace bit cannot stay.
        descriptor_.packed &= 0x18;
    sink.put(0x2C);
    put_u16(sink, descriptor_.left);
    put_u16(sink, descriptor_.top);
    put_u16(sink, descriptor_.width);
    put_u16(sink, descriptor_.height);
    sink.put(descriptor_.packed);
    color_map_.SaveToStream(sink);

    int colours = 0;
    int bits = 0;
    if (color_map_.count() > 0) {
        colours = color_map_.count();
        bits = color_map_.bits_per_pixel();
    } else {
        // Without a table of its own the frame takes the largest depth among the header and all
        // frames: with depths 4 and 5 it is coded at 5 bits and 32 colours.
        bits = image_.header().bits_per_pixel();
        for (std::size_t i = 0; i < image_.frame_count(); ++i)
            bits = std::max(bits, image_.frame(i).bits_per_pixel());
        colours = 1 << bits;
    }
    TLZWEncoder encoder;
    encoder.Compress(sink, bits, width(), height(), pixels_.data(), colours);
}

void TGIFImage::SaveToStream(ByteSink& sink)
{
    // Settled before the first byte goes out, so an unsupported version throws with the sink
    // untouched.
    const int version = Version();
    if (version == 0)
        throw GIFException(GifFailure::unsupported_version);
    header_.SaveToStream(sink, version);
    for (const auto& frame : frames_)
        frame->SaveToStream(sink);
    sink.put(0x3B);
}

}  // namespace fv
