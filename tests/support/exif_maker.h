// EXIF blocks laid out by hand for the tests, and a small reader that looks
// into the blocks the program writes, apart from the program's own code.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fv::test {

struct ExifPicture {
    int orientation = 1;
    std::string make = "Canon EOS";  // written with its closing zero
    std::string date_time_original = "2024:05:01 12:00:00";
    std::uint32_t pixel_x = 4000;
    std::uint32_t pixel_y = 3000;
    std::string latitude_ref = "N";
    std::vector<std::uint8_t> thumbnail{0xFF, 0xD8, 'T', 'H', 'U', 'M', 'B', 0xFF, 0xD9};
};

// A little-endian block: IFD0 (Make, Orientation, EXIF and GPS pointers)
// at 8, Make's text at 74, the EXIF directory (DateTimeOriginal, pixel
// dimensions, interoperability pointer) at 84 with its date at 138, the
// interoperability directory at 158, GPS at 176, and IFD1 with the
// thumbnail's offset and length at 194, the thumbnail at 224.
inline std::vector<std::uint8_t> make_exif(const ExifPicture& p)
{
    std::vector<std::uint8_t> b(224 + p.thumbnail.size(), 0);
    auto u16 = [&](std::size_t at, std::uint32_t v) {
        b[at] = static_cast<std::uint8_t>(v);
        b[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    auto u32 = [&](std::size_t at, std::uint32_t v) {
        u16(at, v & 0xFFFF);
        u16(at + 2, v >> 16);
    };
    auto entry = [&](std::size_t at, std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        u16(at, tag);
        u16(at + 2, type);
        u32(at + 4, count);
        u32(at + 8, value);
    };
    auto text = [&](std::size_t at, const std::string& s, std::size_t room) {
        for (std::size_t i = 0; i < s.size() && i + 1 < room; ++i)
            b[at + i] = static_cast<std::uint8_t>(s[i]);
    };
    b[0] = b[1] = 'I';
    u16(2, 42);
    u32(4, 8);
    u16(8, 4);
    entry(10, 0x010F, 2, 10, 74);
    entry(22, 0x0112, 3, 1, static_cast<std::uint32_t>(p.orientation));
    entry(34, 0x8769, 4, 1, 84);
    entry(46, 0x8825, 4, 1, 176);
    u32(58, 194);
    text(74, p.make, 10);
    u16(84, 4);
    entry(86, 0x9003, 2, 20, 138);
    entry(98, 0xA002, 4, 1, p.pixel_x);
    entry(110, 0xA003, 4, 1, p.pixel_y);
    entry(122, 0xA005, 4, 1, 158);
    text(138, p.date_time_original, 20);
    u16(158, 1);
    entry(160, 0x0001, 2, 4, 0x00383952);  // "R98"
    u16(176, 1);
    entry(178, 0x0001, 2, 2, static_cast<std::uint8_t>(p.latitude_ref.empty() ? 0 : p.latitude_ref[0]));
    u16(194, 2);
    entry(196, 0x0201, 4, 1, 224);
    entry(208, 0x0202, 4, 1, static_cast<std::uint32_t>(p.thumbnail.size()));
    std::copy(p.thumbnail.begin(), p.thumbnail.end(), b.begin() + 224);
    return b;
}

// A big-endian block whose maker note, as Canon and Minolta write them, is a
// directory with offsets counted from the TIFF header: IFD0 at 8
// (Orientation, EXIF pointer), the EXIF directory at 38 holding the maker note
// alone, nothing from 56 to maker_note_at (56 or more), and there the note:
// two entries, a lens name (tag 1) at maker_note_at + 30 and a short 7 (tag 2).
constexpr std::uint32_t maker_note_size = 42;
inline std::vector<std::uint8_t> make_exif_with_maker_note(std::uint32_t maker_note_at)
{
    std::vector<std::uint8_t> b(maker_note_at + maker_note_size, 0);
    auto u16 = [&](std::size_t at, std::uint32_t v) {
        b[at] = static_cast<std::uint8_t>(v >> 8);
        b[at + 1] = static_cast<std::uint8_t>(v);
    };
    auto u32 = [&](std::size_t at, std::uint32_t v) {
        u16(at, v >> 16);
        u16(at + 2, v & 0xFFFF);
    };
    auto entry = [&](std::size_t at, std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        u16(at, tag);
        u16(at + 2, type);
        u32(at + 4, count);
        u32(at + 8, value);
    };
    b[0] = b[1] = 'M';
    u16(2, 42);
    u32(4, 8);
    u16(8, 2);
    entry(10, 0x0112, 3, 1, 6u << 16);  // a short sits in the field's first two bytes
    entry(22, 0x8769, 4, 1, 38);
    u16(38, 1);
    entry(40, 0x927C, 7, maker_note_size, maker_note_at);
    const std::uint32_t note = maker_note_at;
    u16(note, 2);
    entry(note + 2, 0x0001, 2, 12, note + 30);
    entry(note + 14, 0x0002, 3, 1, 7u << 16);
    const std::string lens = "EF-S18-55mm";
    std::copy(lens.begin(), lens.end(), b.begin() + note + 30);
    return b;
}

// One directory of a block as a reader sees it.
struct ExifDirectory {
    struct Field {
        std::uint16_t type = 0;
        std::uint32_t count = 0;
        std::uint32_t value = 0;  // inline value or offset, as a number
        std::string text;         // ASCII fields: the text up to its zero
    };
    std::map<std::uint16_t, Field> fields;
    std::uint32_t next = 0;  // offset of the following directory
};

// Reads the directory at offset; nullopt when the block is too short.
inline std::optional<ExifDirectory> read_exif_directory(const std::vector<std::uint8_t>& b, std::uint32_t offset)
{
    if (b.size() < 8 || offset + 2 > b.size())
        return std::nullopt;
    const bool big = b[0] == 'M';
    auto u16 = [&](std::size_t at) -> std::uint32_t { return big ? (b[at] << 8 | b[at + 1]) : (b[at + 1] << 8 | b[at]); };
    auto u32 = [&](std::size_t at) { return big ? (u16(at) << 16 | u16(at + 2)) : (u16(at + 2) << 16 | u16(at)); };
    const std::size_t count = u16(offset);
    if (offset + 2 + count * 12 + 4 > b.size())
        return std::nullopt;
    ExifDirectory directory;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = offset + 2 + 12 * i;
        ExifDirectory::Field field{static_cast<std::uint16_t>(u16(at + 2)), u32(at + 4), u32(at + 8), {}};
        if (field.type == 3 && field.count == 1)
            field.value = u16(at + 8);
        if (field.type == 2) {
            const std::size_t from = field.count <= 4 ? at + 8 : field.value;
            for (std::size_t k = from; k < b.size() && k < from + field.count && b[k] != 0; ++k)
                field.text += static_cast<char>(b[k]);
        }
        directory.fields[static_cast<std::uint16_t>(u16(at))] = field;
    }
    directory.next = u32(offset + 2 + count * 12);
    return directory;
}

inline std::uint32_t first_directory_offset(const std::vector<std::uint8_t>& b)
{
    const bool big = b[0] == 'M';
    return big ? (std::uint32_t{b[4]} << 24 | std::uint32_t{b[5]} << 16 | std::uint32_t{b[6]} << 8 | b[7])
               : (std::uint32_t{b[7]} << 24 | std::uint32_t{b[6]} << 16 | std::uint32_t{b[5]} << 8 | b[4]);
}

}  // namespace fv::test
