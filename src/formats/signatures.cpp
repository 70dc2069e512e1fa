/*
 * Recognises image formats by comparing the first bytes of a file with fixed signatures. Most
 * checks are a plain comparison through starts_with; HEIC and AVIF share one container, so both go
 * through iso_family, which reads the brands and gives a single answer. No state is kept, and a
 * head too short for a signature gives false rather than an error.
 */
#include "formats/signatures.h"

#include <algorithm>
#include <string_view>

namespace fv {

namespace {

// The length is tested before the bytes are read, so "WEBP" at 8 needs a head of at least 12
// bytes.
bool starts_with(std::span<const std::uint8_t> head, std::string_view bytes, std::size_t at = 0)
{
    // The cast matters where char is signed: there '\xFF' is -1 and would not equal the byte 255.
    return head.size() >= at + bytes.size() &&
           std::equal(bytes.begin(), bytes.end(), head.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

enum class IsoFamily { none, heic, avif };

// The ftyp box at the start: its major brand and the compatible brands, as
// far as the head holds them. AV1 wins over HEVC, since an AVIF also names mif1.
IsoFamily iso_family(std::span<const std::uint8_t> head)
{
    // The box's size takes the first four bytes and its type the next four. Passing this test also
    // proves that head[0] to head[3] exist.
    if (!starts_with(head, "ftyp", 4))
        return IsoFamily::none;
    // The size is big-endian: 00 00 00 18 is 24, which puts brands at 8, 16 and 20.
    const std::size_t box_size = (std::size_t{head[0]} << 24) | (std::size_t{head[1]} << 16) |
                                 (std::size_t{head[2]} << 8) | std::size_t{head[3]};
    // The size comes from the file, so it is capped at the bytes at hand. An end below 12 leaves
    // no brand to read, and the answer is none.
    const std::size_t end = std::min(box_size, head.size());
    bool heic = false;
    for (std::size_t at = 8; at + 4 <= end; at += 4) {
        if (at == 12)
            continue;  // the minor version
        const std::string_view brand(reinterpret_cast<const char*>(head.data() + at), 4);
        // This returns at once, while a HEIC brand is just noted, since an AV1 brand may still
        // follow it.
        if (brand == "avif" || brand == "avis")
            return IsoFamily::avif;
        if (brand == "heic" || brand == "heix" || brand == "hevc" || brand == "hevx" || brand == "heim" ||
            brand == "heis" || brand == "mif1" || brand == "msf1")
            heic = true;
    }
    return heic ? IsoFamily::heic : IsoFamily::none;
}

}  // namespace

bool looks_like_jpeg(std::span<const std::uint8_t> head) { return starts_with(head, "\xFF\xD8\xFF"); }

bool looks_like_png(std::span<const std::uint8_t> head) { return starts_with(head, "\x89PNG\r\n\x1A\n"); }

bool looks_like_gif(std::span<const std::uint8_t> head)
{
    return starts_with(head, "GIF87a") || starts_with(head, "GIF89a");
}

bool looks_like_bmp(std::span<const std::uint8_t> head) { return starts_with(head, "BM"); }

bool looks_like_heic(std::span<const std::uint8_t> head) { return iso_family(head) == IsoFamily::heic; }

bool looks_like_avif(std::span<const std::uint8_t> head) { return iso_family(head) == IsoFamily::avif; }

bool looks_like_webp(std::span<const std::uint8_t> head)
{
    // Bytes 4 to 7 hold the RIFF size, which differs from file to file and is not compared.
    return starts_with(head, "RIFF") && starts_with(head, "WEBP", 8);
}

bool looks_like_jxl(std::span<const std::uint8_t> head)
{
    using namespace std::string_view_literals;
    // The sv suffix keeps the zero bytes. As a plain literal the container signature would end at
    // its first zero, become empty and match any head.
    return starts_with(head, "\xFF\x0A") || starts_with(head, "\0\0\0\x0CJXL \r\n\x87\n"sv);
}

}  // namespace fv
