/*
 * Turns palette indices into GIF image data: the minimum code size, LZW codes packed low bits
 * first into sub-blocks, and a closing zero byte. Compress sets up code numbers and widths,
 * compress_pixels extends strings through table_, and emit packs the codes. They share next_code_,
 * by which emit widens codes, so a new pair is inserted only after its prefix has gone out.
 */
#include "gif/lzw_encoder.h"

#include "gif/gif_errors.h"

namespace fv {

namespace {
// Stored codes stop at 4094, so they fit 12 bits and no table entry can equal the all-ones mark of
// a free slot.
constexpr int table_limit = 4095;
}

void TLZWEncoder::Compress(ByteSink& sink, int bits_per_pixel, int width, int height, const std::uint8_t* pixels,
                           int colour_count)
{
    // One bit per pixel still gets size 2: 3-bit codes, clear 4, end 5, first free 6.
    const int min_code_size = bits_per_pixel < 2 ? 2 : bits_per_pixel;
    sink.put(static_cast<std::uint8_t>(min_code_size));
    initial_width_ = min_code_size + 1;
    width_ = initial_width_;
    largest_code_ = (1 << width_) - 1;
    clear_code_ = 1 << min_code_size;
    end_code_ = clear_code_ + 1;
    next_code_ = clear_code_ + 2;
    bucket_ = 0;
    bucket_bits_ = 0;
    clear_mark_ = false;

    TGIFWriter writer(sink);
    writer_ = &writer;
    if (pixels != nullptr && width > 0 && height > 0)
        compress_pixels(pixels, static_cast<std::size_t>(width) * static_cast<std::size_t>(height), colour_count);
    emit(end_code_);
    writer.Release();
    writer_ = nullptr;
    sink.put(0);
}

void TLZWEncoder::compress_pixels(const std::uint8_t* pixels, std::size_t count, int colour_count)
{
    clear();
    const auto colours = static_cast<unsigned>(colour_count);
    if (pixels[0] >= colours)
        throw GIFException(GifFailure::color_not_in_table);
    int prefix = pixels[0];
    for (std::size_t i = 1; i < count; ++i) {
        const unsigned pixel = pixels[i];
        if (pixel >= colours)
            throw GIFException(GifFailure::color_not_in_table);
        const std::uint32_t key = (static_cast<std::uint32_t>(prefix) << 8) | pixel;
        std::uint32_t slot = 0;
        const int code = table_.Lookup(key, slot);
        if (code >= 0) {
            prefix = code;
            continue;
        }
        emit(prefix);
        prefix = static_cast<int>(pixel);
        // Without a free code or slot the pair is dropped and the table restarted; inserting at
        // slots would write past the array. The current pixel is already the next prefix, so
        // nothing is lost.
        if (next_code_ >= table_limit || slot == THashTable::slots) {
            clear();
        } else {
            table_.Insert(slot, key, next_code_);
            ++next_code_;
        }
    }
    emit(prefix);
}

void TLZWEncoder::clear()
{
    clear_mark_ = true;
    emit(clear_code_);
    table_.Clear();
    next_code_ = clear_code_ + 2;
}

void TLZWEncoder::emit(int code)
{
    bucket_ |= static_cast<std::uint32_t>(code) << bucket_bits_;
    bucket_bits_ += width_;
    while (bucket_bits_ >= 8) {
        writer_->Write(static_cast<std::uint8_t>(bucket_));
        bucket_ >>= 8;
        bucket_bits_ -= 8;
    }
    if (code == end_code_) {
        while (bucket_bits_ > 0) {
            writer_->Write(static_cast<std::uint8_t>(bucket_));
            bucket_ >>= 8;
            bucket_bits_ -= 8;
        }
        bucket_bits_ = 0;
        bucket_ = 0;
    }
    // The clear code itself went out at the old width; only the codes after it are narrow again.
    if (clear_mark_) {
        width_ = initial_width_;
        largest_code_ = (1 << width_) - 1;
        clear_mark_ = false;
    } else if (next_code_ > largest_code_) {
        ++width_;
        largest_code_ = width_ >= 12 ? 4096 : (1 << width_) - 1;
    }
}

}  // namespace fv
