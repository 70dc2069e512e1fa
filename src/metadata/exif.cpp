#include "metadata/exif.h"

#include "platform/byte_order.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

namespace fv {

namespace {

constexpr std::uint16_t tag_orientation = 0x0112;
constexpr std::uint16_t tag_exif_directory = 0x8769;
constexpr std::uint16_t tag_gps_directory = 0x8825;
constexpr std::uint16_t tag_interoperability_directory = 0xA005;
constexpr std::uint16_t tag_pixel_x_dimension = 0xA002;
constexpr std::uint16_t tag_pixel_y_dimension = 0xA003;
constexpr std::uint16_t tag_maker_note = 0x927C;

constexpr std::uint16_t type_short = 3;
constexpr std::uint16_t type_long = 4;
constexpr std::uint16_t type_ifd = 13;

// Tags whose values are offsets into the old layout (strips, tiles, a
// thumbnail, further directories): copied as they stand they would point
// at nonsense.
constexpr std::array<std::uint16_t, 7> layout_tags{0x0111, 0x0117, 0x0144, 0x0145, 0x014A, 0x0201, 0x0202};

// Bytes per value of each TIFF field type; 0 for types this code does not know.
std::size_t type_size(std::uint16_t type)
{
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
    }
}

struct Damaged {};

struct Entry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::vector<std::uint8_t> value;  // in the block's byte order
    std::uint32_t source_at = 0;      // where a value of more than 4 bytes stood in the source
    bool pinned = false;              // written at source_at again, not after its directory
};

using Directory = std::vector<Entry>;

class BlockReader {
public:
    explicit BlockReader(std::span<const std::uint8_t> block) : block_(block)
    {
        if (block.size() < 8)
            throw Damaged{};
        if (block[0] == 'I' && block[1] == 'I')
            big_endian_ = false;
        else if (block[0] == 'M' && block[1] == 'M')
            big_endian_ = true;
        else
            throw Damaged{};
        if (u16(2) != 42)
            throw Damaged{};
    }

    bool big_endian() const noexcept { return big_endian_; }
    ByteOrder order() const noexcept { return big_endian_ ? ByteOrder::big : ByteOrder::little; }
    std::uint32_t first_directory() const { return u32(4); }

    std::uint16_t u16(std::size_t at) const
    {
        check(at, 2);
        return load_u16(block_.data() + at, order());
    }

    std::uint32_t u32(std::size_t at) const
    {
        check(at, 4);
        return load_u32(block_.data() + at, order());
    }

    // The entries of the directory at offset; entries of unknown types are
    // left out, since their size cannot be known.
    Directory directory(std::uint32_t offset) const
    {
        const std::uint16_t count = u16(offset);
        check(std::size_t{offset} + 2, std::size_t{count} * 12);
        Directory entries;
        entries.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = std::size_t{offset} + 2 + 12 * i;
            Entry entry;
            entry.tag = u16(at);
            entry.type = u16(at + 2);
            entry.count = u32(at + 4);
            const std::size_t size = type_size(entry.type);
            if (size == 0)
                continue;
            // A count beyond the block cannot be real; the product stays in 64 bits.
            const std::uint64_t bytes = std::uint64_t{entry.count} * size;
            if (bytes > block_.size())
                throw Damaged{};
            const std::size_t from = bytes <= 4 ? at + 8 : u32(at + 8);
            check(from, static_cast<std::size_t>(bytes));
            entry.value.assign(block_.begin() + static_cast<std::ptrdiff_t>(from),
                               block_.begin() + static_cast<std::ptrdiff_t>(from + bytes));
            entry.source_at = static_cast<std::uint32_t>(from);
            entries.push_back(std::move(entry));
        }
        return entries;
    }

    // Where a pointer entry of directory leads, if it has one.
    std::optional<std::uint32_t> pointer(const Directory& directory, std::uint16_t tag) const
    {
        for (const Entry& entry : directory) {
            if (entry.tag == tag && (entry.type == type_long || entry.type == type_ifd) && entry.count == 1)
                return load_u32(entry.value.data(), order());
        }
        return std::nullopt;
    }

private:
    void check(std::size_t at, std::size_t length) const
    {
        if (at > block_.size() || length > block_.size() - at)
            throw Damaged{};
    }

    std::span<const std::uint8_t> block_;
    bool big_endian_ = false;
};

// Directories, each followed by the values that do not fit into its entries,
// and pinned values at their own offsets.
class BlockWriter {
public:
    explicit BlockWriter(bool big_endian) : big_endian_(big_endian) {}

    std::vector<std::uint8_t> value16(std::uint16_t v) const
    {
        std::vector<std::uint8_t> out(2);
        put16(out.data(), v);
        return out;
    }

    std::vector<std::uint8_t> value32(std::uint32_t v) const
    {
        std::vector<std::uint8_t> out(4);
        put32(out.data(), v);
        return out;
    }

    static std::size_t size_of(const Directory& directory)
    {
        std::size_t size = 2 + 12 * directory.size() + 4;
        for (const Entry& entry : directory) {
            if (entry.value.size() > 4 && !entry.pinned)
                size += (entry.value.size() + 1) & ~std::size_t{1};  // values start on even offsets
        }
        return size;
    }

    // Writes directory at start into out, which holds it and every pinned value.
    void write(std::vector<std::uint8_t>& out, std::size_t start, const Directory& directory) const
    {
        std::uint8_t* p = out.data() + start;
        put16(p, static_cast<std::uint16_t>(directory.size()));
        std::size_t data = start + 2 + 12 * directory.size() + 4;
        for (std::size_t i = 0; i < directory.size(); ++i) {
            const Entry& entry = directory[i];
            std::uint8_t* e = p + 2 + 12 * i;
            put16(e, entry.tag);
            put16(e + 2, entry.type);
            put32(e + 4, entry.count);
            if (entry.value.size() <= 4) {
                std::copy(entry.value.begin(), entry.value.end(), e + 8);
            } else if (entry.pinned) {
                put32(e + 8, entry.source_at);
                std::copy(entry.value.begin(), entry.value.end(), out.begin() + entry.source_at);
            } else {
                put32(e + 8, static_cast<std::uint32_t>(data));
                std::copy(entry.value.begin(), entry.value.end(), out.begin() + static_cast<std::ptrdiff_t>(data));
                data += (entry.value.size() + 1) & ~std::size_t{1};
            }
        }
        // The next-directory offset stays 0: no thumbnail follows.
    }

    // Writes the header, whose first directory is at first, into out.
    void write_header(std::vector<std::uint8_t>& out, std::uint32_t first) const
    {
        out[0] = out[1] = big_endian_ ? std::uint8_t{'M'} : std::uint8_t{'I'};
        put16(out.data() + 2, 42);
        put32(out.data() + 4, first);
    }

private:
    void put16(std::uint8_t* p, std::uint16_t v) const
    {
        p[big_endian_ ? 0 : 1] = static_cast<std::uint8_t>(v >> 8);
        p[big_endian_ ? 1 : 0] = static_cast<std::uint8_t>(v);
    }
    void put32(std::uint8_t* p, std::uint32_t v) const
    {
        put16(p + (big_endian_ ? 0 : 2), static_cast<std::uint16_t>(v >> 16));
        put16(p + (big_endian_ ? 2 : 0), static_cast<std::uint16_t>(v));
    }

    bool big_endian_;
};

// Puts entry in place of one with its tag, keeping the tags ascending.
void set_entry(Directory& directory, Entry entry)
{
    const auto at = std::lower_bound(directory.begin(), directory.end(), entry.tag,
                                     [](const Entry& e, std::uint16_t tag) { return e.tag < tag; });
    if (at != directory.end() && at->tag == entry.tag)
        *at = std::move(entry);
    else
        directory.insert(at, std::move(entry));
}

// Keeps what can be copied as it stands: no pointers into the old layout.
Directory kept_entries(Directory directory, bool first)
{
    std::erase_if(directory, [first](const Entry& e) {
        return e.type == type_ifd || e.tag == tag_exif_directory || e.tag == tag_gps_directory ||
               e.tag == tag_interoperability_directory ||
               (first && std::find(layout_tags.begin(), layout_tags.end(), e.tag) != layout_tags.end());
    });
    std::stable_sort(directory.begin(), directory.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    // A tag twice would be ambiguous; the first one counts.
    directory.erase(std::unique(directory.begin(), directory.end(),
                                [](const Entry& a, const Entry& b) { return a.tag == b.tag; }),
                    directory.end());
    return directory;
}

bool valid_orientation(int orientation) { return orientation >= 1 && orientation <= 8; }

// Where the directories of a block go: one after the other from just behind
// the header, around the one range a pinned value holds.
class Layout {
public:
    void pin(std::size_t at, std::size_t size) noexcept
    {
        pinned_begin_ = at;
        pinned_end_ = at + size;
    }

    // The offset for the next piece of size bytes.
    std::size_t place(std::size_t size) noexcept
    {
        std::size_t at = next_;
        if (at < pinned_end_ && at + size > pinned_begin_)
            at = (pinned_end_ + 1) & ~std::size_t{1};  // directories start on even offsets
        next_ = at + size;
        return at;
    }

    std::size_t size() const noexcept { return std::max(next_, pinned_end_); }

private:
    std::size_t next_ = 8;  // behind the header
    std::size_t pinned_begin_ = 0, pinned_end_ = 0;
};

// A maker note stays at its offset from the header: the offsets inside it
// count from there, and moving it would make them point at other bytes. One
// that claims the header's bytes is damaged and dropped.
void pin_maker_note(Directory& exif_directory, Layout& layout)
{
    const auto note = std::find_if(exif_directory.begin(), exif_directory.end(),
                                   [](const Entry& e) { return e.tag == tag_maker_note; });
    if (note == exif_directory.end() || note->value.size() <= 4)
        return;
    if (note->source_at < 8) {
        exif_directory.erase(note);
        return;
    }
    note->pinned = true;
    layout.pin(note->source_at, note->value.size());
}

}  // namespace

int exif_orientation(std::span<const std::uint8_t> exif)
{
    try {
        const BlockReader reader(exif);
        for (const Entry& entry : reader.directory(reader.first_directory())) {
            if (entry.tag == tag_orientation && entry.type == type_short && entry.count >= 1) {
                const int value = load_u16(entry.value.data(), reader.order());
                return valid_orientation(value) ? value : 1;
            }
        }
    } catch (const Damaged&) {
    }
    return 1;
}

std::vector<std::uint8_t> orientation_only_exif(int orientation)
{
    const BlockWriter writer(true);
    const auto value = static_cast<std::uint16_t>(valid_orientation(orientation) ? orientation : 1);
    const Directory first{Entry{tag_orientation, type_short, 1, writer.value16(value)}};
    std::vector<std::uint8_t> out(8 + BlockWriter::size_of(first));
    writer.write_header(out, 8);
    writer.write(out, 8, first);
    return out;
}

std::vector<std::uint8_t> rewritten_exif(std::span<const std::uint8_t> exif, int orientation, std::uint32_t width,
                                         std::uint32_t height)
{
    try {
        const BlockReader reader(exif);
        const BlockWriter writer(reader.big_endian());
        const Directory source_first = reader.directory(reader.first_directory());
        Directory first = kept_entries(source_first, true);
        std::optional<Directory> exif_directory, gps, interoperability;
        if (const auto at = reader.pointer(source_first, tag_exif_directory)) {
            const Directory source_exif = reader.directory(*at);
            exif_directory = kept_entries(source_exif, false);
            if (const auto inner = reader.pointer(source_exif, tag_interoperability_directory))
                interoperability = kept_entries(reader.directory(*inner), false);
        }
        if (const auto at = reader.pointer(source_first, tag_gps_directory))
            gps = kept_entries(reader.directory(*at), false);

        Layout layout;
        if (exif_directory)
            pin_maker_note(*exif_directory, layout);
        const auto value = static_cast<std::uint16_t>(valid_orientation(orientation) ? orientation : 1);
        set_entry(first, {tag_orientation, type_short, 1, writer.value16(value)});
        if (exif_directory) {
            set_entry(*exif_directory, {tag_pixel_x_dimension, type_long, 1, writer.value32(width)});
            set_entry(*exif_directory, {tag_pixel_y_dimension, type_long, 1, writer.value32(height)});
        }
        // Pointers first with room for their values, so every size is known
        // before the offsets are filled in.
        if (exif_directory) {
            set_entry(first, {tag_exif_directory, type_long, 1, writer.value32(0)});
            if (interoperability)
                set_entry(*exif_directory, {tag_interoperability_directory, type_long, 1, writer.value32(0)});
        }
        if (gps)
            set_entry(first, {tag_gps_directory, type_long, 1, writer.value32(0)});

        const std::size_t first_at = layout.place(BlockWriter::size_of(first));
        std::size_t exif_at = 0, interoperability_at = 0, gps_at = 0;
        const auto place = [&](const std::optional<Directory>& directory, Directory& owner, std::uint16_t tag,
                               std::size_t& at) {
            if (!directory)
                return;
            at = layout.place(BlockWriter::size_of(*directory));
            set_entry(owner, {tag, type_long, 1, writer.value32(static_cast<std::uint32_t>(at))});
        };
        place(exif_directory, first, tag_exif_directory, exif_at);
        if (exif_directory)
            place(interoperability, *exif_directory, tag_interoperability_directory, interoperability_at);
        place(gps, first, tag_gps_directory, gps_at);
        if (layout.size() > 0xFFFFFFFFu)
            return {};

        std::vector<std::uint8_t> out(layout.size());
        writer.write_header(out, static_cast<std::uint32_t>(first_at));
        writer.write(out, first_at, first);
        if (exif_directory)
            writer.write(out, exif_at, *exif_directory);
        if (interoperability && exif_directory)
            writer.write(out, interoperability_at, *interoperability);
        if (gps)
            writer.write(out, gps_at, *gps);
        return out;
    } catch (const Damaged&) {
        return {};
    }
}

namespace {

bool starts_with(std::span<const std::uint8_t> data, std::string_view prefix)
{
    return data.size() >= prefix.size() && std::memcmp(data.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

std::vector<std::uint8_t> exif_from_box(std::span<const std::uint8_t> box)
{
    if (box.size() < 4)
        return {};
    const std::uint32_t offset = load_u32(box.data(), ByteOrder::big);
    if (offset > box.size() - 4)
        return {};
    std::span<const std::uint8_t> tiff = box.subspan(4 + offset);
    using namespace std::string_view_literals;
    if (starts_with(tiff, "Exif\0\0"sv))
        tiff = tiff.subspan(6);
    if (!starts_with(tiff, "II*\0"sv) && !starts_with(tiff, "MM\0*"sv))
        return {};
    return {tiff.begin(), tiff.end()};
}

}  // namespace fv
