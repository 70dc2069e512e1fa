// PNG files made by libpng itself, independent evidence for the reader, and
// a few helpers to look inside or damage a file.
#pragma once

#include "codec/image_codec.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fv {

// GoogleTest finds this function through the namespace of Rgb, so it has to stay in fv. The
// channels are turned into int because a stream prints 8-bit values as characters.
inline void PrintTo(const Rgb& colour, std::ostream* out)
{
    *out << '(' << int{colour.red} << ',' << int{colour.green} << ',' << int{colour.blue} << ')';
}

}  // namespace fv

namespace fv::test {

// Length and checksum are not part of it, since libpng adds both when it writes the chunk. The
// type must have four letters, as exactly four bytes of it are written.
struct RawChunk {
    std::string type;
    std::vector<std::uint8_t> data;
};

// The defaults describe one RGB pixel, but the samples start empty and have to be filled, or
// make_png throws. An empty vector or an unset optional leaves its chunk out of the file.
struct PngPicture {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    int colour_type = PNG_COLOR_TYPE_RGB;
    int bit_depth = 8;
    int interlace = PNG_INTERLACE_NONE;
    // width × height × samples per pixel values, rows from the top.
    std::vector<std::uint16_t> samples;
    // Needed for the palette colour type, whose samples are indices into it.
    std::vector<png_color> palette;
    // One alpha value per palette entry from the first on; entries beyond its end are opaque.
    std::vector<std::uint8_t> palette_alpha;
    // For gray and RGB pictures, where one exact colour counts as transparent instead.
    std::optional<png_color_16> transparent_colour;
    std::optional<png_color_16> background;
    std::optional<double> gamma;
    std::vector<std::pair<std::string, std::string>> texts;
    // iTXt chunks, uncompressed.
    std::vector<std::pair<std::string, std::string>> international_texts{};
    std::vector<std::uint8_t> icc_profile{};
    std::optional<int> srgb_intent{};
    std::vector<std::uint8_t> exif{};
    // Written as they stand after the image data, before IEND.
    std::vector<RawChunk> chunks_after;
};

inline int samples_per_pixel(int colour_type)
{
    switch (colour_type) {
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    // Gray and palette pictures, with one value per pixel.
    default: return 1;
    }
}

namespace detail {

inline void append(png_structp png, png_bytep data, std::size_t length)
{
    // The pointer is the one write_png hands to png_set_write_fn, so the file grows in the
    // caller's vector piece by piece.
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Memory needs no flushing. Given null instead, libpng would use its own flush, which takes the
// I/O pointer for a FILE.
inline void flush(png_structp) {}

// Packs the samples of the picture into PNG rows (big-endian, sub-byte samples
// from the most significant bit).
inline std::vector<std::vector<std::uint8_t>> pack_rows(const PngPicture& picture)
{
    const std::size_t per_row = picture.width * static_cast<std::size_t>(samples_per_pixel(picture.colour_type));
    // The loops below index the samples by row and column without further checks, so the count
    // must fit exactly.
    if (picture.samples.size() != per_row * picture.height)
        throw std::invalid_argument("sample count does not match the image size");
    std::vector<std::vector<std::uint8_t>> rows(picture.height);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        auto& row = rows[y];
        // Rounded up to whole bytes: 5 samples of 2 bits are 10 bits and take 2 bytes. The zeros
        // matter for small depths, whose samples are added to the byte by OR.
        row.assign((per_row * static_cast<std::size_t>(picture.bit_depth) + 7) / 8, 0);
        for (std::size_t i = 0; i < per_row; ++i) {
            const std::uint16_t v = picture.samples[y * per_row + i];
            if (picture.bit_depth == 16) {
                row[2 * i] = static_cast<std::uint8_t>(v >> 8);
                row[2 * i + 1] = static_cast<std::uint8_t>(v);
            } else if (picture.bit_depth == 8) {
                row[i] = static_cast<std::uint8_t>(v);
            } else {
                // With 2 bits, sample 1 starts at bit 2 and is shifted left by 4 in byte 0, while
                // sample 4 starts at bit 8 and is shifted by 6 in byte 1. A value too large for
                // the depth would spill into its neighbour's bits.
                const std::size_t bit = i * static_cast<std::size_t>(picture.bit_depth);
                const int shift = 8 - picture.bit_depth - static_cast<int>(bit % 8);
                row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | (v << shift));
            }
        }
    }
    return rows;
}

// Holds nothing with a destructor, since libpng's errors jump back here.
inline bool write_png(const PngPicture& picture, std::vector<png_bytep>& pointers, std::vector<png_text>& texts,
                      std::vector<std::uint8_t>& out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // A libpng error in any call below continues here with a non-zero value. The vectors belong to
    // the caller, so they are destroyed in the usual way after the false return.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, append, flush);
    // Comes before the palette and the transparency, which libpng checks against the colour type
    // and bit depth set here.
    png_set_IHDR(png, info, picture.width, picture.height, picture.bit_depth, picture.colour_type, picture.interlace,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (!picture.palette.empty())
        png_set_PLTE(png, info, picture.palette.data(), static_cast<int>(picture.palette.size()));
    if (!picture.palette_alpha.empty() || picture.transparent_colour) {
        // A plain copy on the stack, since libpng wants a pointer; the pointer is passed only when
        // a transparent colour was given.
        png_color_16 colour = picture.transparent_colour.value_or(png_color_16{});
        png_set_tRNS(png, info, picture.palette_alpha.empty() ? nullptr : picture.palette_alpha.data(),
                     static_cast<int>(picture.palette_alpha.size()), picture.transparent_colour ? &colour : nullptr);
    }
    if (picture.background) {
        png_color_16 colour = *picture.background;
        png_set_bKGD(png, info, &colour);
    }
    if (picture.gamma)
        png_set_gAMA(png, info, *picture.gamma);
    if (!texts.empty())
        png_set_text(png, info, texts.data(), static_cast<int>(texts.size()));
    if (!picture.icc_profile.empty())
        png_set_iCCP(png, info, "test profile", PNG_COMPRESSION_TYPE_BASE, picture.icc_profile.data(),
                     static_cast<png_uint_32>(picture.icc_profile.size()));
    if (picture.srgb_intent)
        png_set_sRGB(png, info, *picture.srgb_intent);
    // The parameter is not const in libpng, but the bytes are only copied from it.
    if (!picture.exif.empty())
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(picture.exif.size()),
                       const_cast<png_bytep>(picture.exif.data()));
    png_write_info(png, info);
    // The rows stay whole; libpng picks the pixels of each Adam7 pass from them itself.
    if (picture.interlace == PNG_INTERLACE_ADAM7)
        png_set_interlace_handling(png);
    png_write_image(png, pointers.data());
    // The last row has closed the image data by now, so these chunks land between it and IEND.
    for (const auto& chunk : picture.chunks_after)
        png_write_chunk(png, reinterpret_cast<png_const_bytep>(chunk.type.c_str()), chunk.data.data(),
                        chunk.data.size());
    // Without the info structure, nothing from it is written again behind the image.
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace detail

inline std::vector<std::uint8_t> make_png(const PngPicture& picture)
{
    auto rows = detail::pack_rows(picture);
    // These point into rows, so rows must neither change nor go away before write_png is done.
    std::vector<png_bytep> pointers;
    for (auto& row : rows)
        pointers.push_back(row.data());
    std::vector<png_text> texts;
    for (const auto& [key, text] : picture.texts) {
        png_text entry{};
        entry.compression = PNG_TEXT_COMPRESSION_NONE;
        // The entries borrow the strings of the picture, which outlives the call; the cast is only
        // for libpng's non-const field.
        entry.key = const_cast<char*>(key.c_str());
        entry.text = const_cast<char*>(text.c_str());
        entry.text_length = text.size();
        texts.push_back(entry);
    }
    for (const auto& [key, text] : picture.international_texts) {
        png_text entry{};
        entry.compression = PNG_ITXT_COMPRESSION_NONE;
        entry.key = const_cast<char*>(key.c_str());
        entry.text = const_cast<char*>(text.c_str());
        // International texts carry their length in a field of their own, and text_length stays 0.
        // Language and translated keyword stay null, which libpng writes as empty.
        entry.itxt_length = text.size();
        texts.push_back(entry);
    }
    std::vector<std::uint8_t> out;
    // Turns the plain result of the jump into an exception, here where throwing past live vectors
    // is harmless.
    if (!detail::write_png(picture, pointers, texts, out))
        throw std::runtime_error("libpng could not write the test image");
    return out;
}

// What libpng reads of a file's colour and metadata chunks.
struct PngMetadata {
    std::vector<std::uint8_t> icc_profile;
    std::optional<int> srgb_intent;
    std::vector<std::uint8_t> exif;
    std::vector<std::pair<std::string, std::string>> texts;  // every kind, in order
};

namespace detail {

// The position of take in the file; at never exceeds the file's size.
struct Reading {
    const std::vector<std::uint8_t>* file;
    std::size_t at;
};

inline void take(png_structp png, png_bytep data, std::size_t length)
{
    auto* reading = static_cast<Reading*>(png_get_io_ptr(png));
    // Compared by subtraction, which cannot wrap because at is at most the size, whereas at +
    // length could overflow. png_error does not return but jumps to the setjmp in read_metadata,
    // so the copy below never runs short.
    if (length > reading->file->size() - reading->at)
        png_error(png, "short file");
    std::copy_n(reading->file->begin() + static_cast<std::ptrdiff_t>(reading->at), length, data);
    reading->at += length;
}

// Holds nothing with a destructor, since libpng's errors jump back here.
inline bool read_metadata(const std::vector<std::uint8_t>& file, PngMetadata& out)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Reading reading{&file, 0};
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reading, take);
    // Stops at the first image data, so chunks placed behind the pixels do not show up in the
    // result.
    png_read_info(png, info);
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    // The profile lies in memory owned by libpng, so it is copied before the structures are
    // destroyed; the same goes for the exif bytes and the texts.
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length) != 0)
        out.icc_profile.assign(profile, profile + length);
    int intent = 0;
    if (png_get_valid(png, info, PNG_INFO_sRGB) != 0 && png_get_sRGB(png, info, &intent) != 0)
        out.srgb_intent = intent;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(png, info, &length, &exif) != 0)
        out.exif.assign(exif, exif + length);
    png_textp texts = nullptr;
    const int count = png_get_text(png, info, &texts, nullptr);
    // Without texts the count is 0 and the null pointer is never used.
    for (int i = 0; i < count; ++i)
        out.texts.emplace_back(texts[i].key, texts[i].text);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace detail

inline PngMetadata png_metadata(const std::vector<std::uint8_t>& file)
{
    PngMetadata metadata;
    if (!detail::read_metadata(file, metadata))
        throw std::runtime_error("libpng could not read the test image");
    return metadata;
}

inline std::uint32_t be32(const std::uint8_t* p)
{
    // PNG numbers have their high byte first, so 00 00 01 02 gives 258. Each byte is widened
    // before its shift, since a plain byte would become a signed int and could be shifted into the
    // sign.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The type follows at offset + 4, the data at offset + 8 and the checksum at offset + 8 + length.
struct ChunkAt {
    std::string type;
    std::size_t offset;  // of the length field
    std::uint32_t length;
};

// The chunks of a PNG file in order (a damaged tail ends the list).
inline std::vector<ChunkAt> list_chunks(const std::vector<std::uint8_t>& file)
{
    std::vector<ChunkAt> chunks;
    // Skips the signature of 8 bytes.
    std::size_t at = 8;
    // An empty chunk takes 12 bytes: length, type and checksum. A length that runs past the end of
    // the file still lists its chunk, and then the loop stops, so the last entry may claim more
    // data than there is.
    while (at + 12 <= file.size()) {
        const std::uint32_t length = be32(&file[at]);
        chunks.push_back({std::string(file.begin() + static_cast<std::ptrdiff_t>(at) + 4,
                                      file.begin() + static_cast<std::ptrdiff_t>(at) + 8),
                          at, length});
        at += 12 + std::size_t{length};
    }
    return chunks;
}

inline std::uint32_t crc32(const std::uint8_t* data, std::size_t size)
{
    // The usual PNG checksum, worked out bit by bit from the low end. The mask 0 - (crc & 1) is
    // all ones when the low bit is set and zero otherwise, so the polynomial is applied only then.
    // For the four letters IEND the result is 0xAE426082.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Recomputes the checksum of the chunk whose length field is at offset.
inline void fix_crc(std::vector<std::uint8_t>& file, std::size_t offset)
{
    const std::uint32_t length = be32(&file[offset]);
    // The checksum covers type and data but not the length field, hence 4 + length bytes from
    // offset + 4. The chunk has to lie whole within the file.
    const std::uint32_t crc = crc32(&file[offset + 4], 4 + std::size_t{length});
    // High byte first: the shift goes 24, 16, 8, 0.
    for (int i = 0; i < 4; ++i)
        file[offset + 8 + length + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
}

}  // namespace fv::test
