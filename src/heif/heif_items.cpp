/*
 * Works out, from the box structure alone, how large the pictures are that decoding one item will
 * make. Control starts in heif_decode_sizes, which finds the meta box, lets Items turn its child
 * boxes into maps keyed by item number, and lets Sizer walk from the wanted item down its dimg
 * references. Cursor and boxes_in do the low-level reading and stop at the first field or box that
 * does not fit, so damaged input gives fewer entries. Boxes and item data are looked at in place,
 * so the file's bytes must outlive Items.
 */
#include "heif/heif_items.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fv {

namespace {

using Bytes = std::span<const std::uint8_t>;

// Big-endian fields read one after the other; a read past the end gives 0
// and marks the cursor as failed.
class Cursor {
public:
    explicit Cursor(Bytes data) : data_(data) {}

    // Reading 0 bytes gives 0 without failing, which read_locations relies on for fields of width
    // zero. The bytes 01 02 read as one field give 1 << 8 | 2 = 258.
    std::uint64_t read(int bytes)
    {
        // pos_ never passes data_.size(), so the subtraction cannot wrap.
        if (bytes < 0 || static_cast<std::size_t>(bytes) > data_.size() - pos_) {
            failed_ = true;
            // From the end, each later read of one byte or more fails too, so a caller can read a
            // run of fields and ask failed() once.
            pos_ = data_.size();
            return 0;
        }
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value = value << 8 | data_[pos_++];
        return value;
    }
    bool failed() const noexcept { return failed_; }
    bool at_end() const noexcept { return pos_ == data_.size(); }

private:
    Bytes data_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

// A view of one box: both members point into the bytes that were walked and hold no copy.
struct Box {
    std::string_view type;
    Bytes payload;
};

// The boxes laid one after the other in data, up to the first that does not fit.
std::vector<Box> boxes_in(Bytes data)
{
    std::vector<Box> boxes;
    std::size_t pos = 0;
    while (data.size() - pos >= 8) {
        Cursor header(data.subspan(pos));
        std::uint64_t size = header.read(4);
        std::size_t header_size = 8;
        // A 32-bit size of 1 means that a 64-bit size follows the type. The first read here only
        // steps over the type.
        if (size == 1) {
            header.read(4);
            size = header.read(8);
            header_size = 16;
        } else if (size == 0) {
            // Size 0 marks a box that runs to the end of data, so the walk ends after it.
            size = data.size() - pos;
        }
        // The size counts the header too. A smaller one would make the payload length below wrap
        // round, and one past the end would take subspan outside data.
        if (header.failed() || size < header_size || size > data.size() - pos)
            break;
        boxes.push_back({std::string_view(reinterpret_cast<const char*>(data.data() + pos + 4), 4),
                         data.subspan(pos + header_size, static_cast<std::size_t>(size) - header_size)});
        pos += static_cast<std::size_t>(size);
    }
    return boxes;
}

// The first box of the type counts, later ones are ignored. A box with an empty payload is still
// found; nullopt means that there is none.
std::optional<Bytes> child(Bytes data, std::string_view type)
{
    for (const Box& box : boxes_in(data))
        if (box.type == type)
            return box.payload;
    return std::nullopt;
}

// A full box's version, with its flags.
struct FullBox {
    int version = 0;
    std::uint32_t flags = 0;
    Bytes rest;
};

// Takes an optional so that the result of child() can go straight in: a missing box and one too
// short for version and flags both come out as nullopt.
std::optional<FullBox> full_box(std::optional<Bytes> payload)
{
    if (!payload || payload->size() < 4)
        return std::nullopt;
    Cursor cursor(*payload);
    FullBox box;
    box.version = static_cast<int>(cursor.read(1));
    box.flags = static_cast<std::uint32_t>(cursor.read(3));
    box.rest = payload->subspan(4);
    return box;
}

struct Size {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

struct Extent {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;  // 0: to the end
};

struct Location {
    int construction = 0;  // 0: in the file, 1: in idat
    std::vector<Extent> extents;
};

// The items of a meta box as far as sizes need them.
class Items {
public:
    Items(Bytes file, Bytes meta) : file_(file)
    {
        const std::vector<Box> boxes = boxes_in(meta);
        // The order of the child boxes does not matter, since each reader fills its own map and
        // looks at no other.
        for (const Box& box : boxes) {
            if (box.type == "iinf")
                read_types(box.payload);
            else if (box.type == "iref")
                read_references(box.payload);
            else if (box.type == "iloc")
                read_locations(box.payload);
            else if (box.type == "idat")
                idat_ = box.payload;
            else if (box.type == "iprp")
                read_sizes(box.payload);
        }
    }

    // The view points into types_ and is valid as long as this object. An unknown item gives an
    // empty view, which equals none of the derived types.
    std::string_view type(std::uint32_t item) const
    {
        const auto found = types_.find(item);
        return found != types_.end() ? std::string_view(found->second.data(), 4) : std::string_view();
    }

    // An item listed twice stays twice in the list, so a repeated tile can be counted each time.
    // The shared empty list lets callers loop without a check.
    const std::vector<std::uint32_t>& references(std::string_view type, std::uint32_t item) const
    {
        static const std::vector<std::uint32_t> none;
        const auto found = references_.find({std::string(type), item});
        return found != references_.end() ? found->second : none;
    }

    // The items that refer to item by a reference of this type.
    std::vector<std::uint32_t> referring(std::string_view type, std::uint32_t item) const
    {
        std::vector<std::uint32_t> from;
        // The map is keyed by the referring item, so the reverse question takes a walk over all
        // entries. A referring item comes out once even when it names the target twice.
        for (const auto& [key, to] : references_)
            if (key.first == type && std::find(to.begin(), to.end(), item) != to.end())
                from.push_back(key.second);
        return from;
    }

    std::optional<Size> ispe(std::uint32_t item) const
    {
        const auto found = sizes_.find(item);
        return found != sizes_.end() ? std::optional<Size>(found->second) : std::nullopt;
    }

    // The first bytes of an item's data (fewer where it has fewer).
    std::vector<std::uint8_t> data_start(std::uint32_t item, std::size_t wanted) const
    {
        std::vector<std::uint8_t> bytes;
        const auto found = locations_.find(item);
        if (found == locations_.end())
            return bytes;
        const Bytes source = found->second.construction == 1 ? idat_ : file_;
        for (const Extent& extent : found->second.extents) {
            // Stops at an extent that starts outside the source instead of skipping it: later
            // bytes would otherwise move up into the places of the missing ones.
            if (bytes.size() >= wanted || extent.offset >= source.size())
                break;
            const std::uint64_t available = source.size() - extent.offset;
            const std::uint64_t length = extent.length == 0 ? available : std::min(extent.length, available);
            // With 12 bytes wanted and extents of 8 and 20 bytes, the first gives 8 and the second
            // min(20, 12 - 8) = 4.
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(length, wanted - bytes.size()));
            const auto start = source.begin() + static_cast<std::ptrdiff_t>(extent.offset);
            bytes.insert(bytes.end(), start, start + static_cast<std::ptrdiff_t>(take));
        }
        return bytes;
    }

private:
    void read_types(Bytes payload)
    {
        const auto box = full_box(payload);
        if (!box)
            return;
        // The entry count is only stepped over, since boxes_in finds the entries by their own
        // sizes.
        const std::size_t count_bytes = box->version == 0 ? 2 : 4;
        if (box->rest.size() < count_bytes)
            return;
        for (const Box& entry : boxes_in(box->rest.subspan(count_bytes))) {
            const auto infe = full_box(entry.payload);
            // Entries before version 2 do not carry the four-character item type read below.
            if (entry.type != "infe" || !infe || infe->version < 2)
                continue;
            Cursor cursor(infe->rest);
            const auto item = static_cast<std::uint32_t>(cursor.read(infe->version == 2 ? 2 : 4));
            // Steps over the protection index.
            cursor.read(2);
            const auto type = static_cast<std::uint32_t>(cursor.read(4));
            // The number 0x67726964 becomes the characters g, r, i, d. An entry that ends early is
            // left out.
            if (!cursor.failed())
                types_[item] = {static_cast<char>(type >> 24), static_cast<char>(type >> 16),
                                static_cast<char>(type >> 8), static_cast<char>(type)};
        }
    }

    void read_references(Bytes payload)
    {
        const auto box = full_box(payload);
        if (!box)
            return;
        const int id_bytes = box->version == 0 ? 2 : 4;
        for (const Box& reference : boxes_in(box->rest)) {
            Cursor cursor(reference.payload);
            const auto from = static_cast<std::uint32_t>(cursor.read(id_bytes));
            const auto count = cursor.read(2);
            // Several boxes with the same type and source item add to one list.
            std::vector<std::uint32_t>& to = references_[{std::string(reference.type), from}];
            // The count is only the file's claim, so the loop also ends when the bytes run out.
            for (std::uint64_t i = 0; i < count && !cursor.failed(); ++i) {
                const auto id = static_cast<std::uint32_t>(cursor.read(id_bytes));
                if (!cursor.failed())
                    to.push_back(id);
            }
        }
    }

    void read_locations(Bytes payload)
    {
        const auto box = full_box(payload);
        if (!box || box->version > 2)
            return;
        Cursor cursor(box->rest);
        const auto sizes = cursor.read(1);
        // One byte holds two field widths: 0x44 means offsets and lengths of 4 bytes each. A width
        // of 0 means that the field is absent and reads as 0.
        const int offset_size = static_cast<int>(sizes >> 4), length_size = static_cast<int>(sizes & 15);
        const auto more = cursor.read(1);
        const int base_size = static_cast<int>(more >> 4);
        const int index_size = box->version >= 1 ? static_cast<int>(more & 15) : 0;
        const std::uint64_t count = cursor.read(box->version < 2 ? 2 : 4);
        for (std::uint64_t i = 0; i < count && !cursor.failed(); ++i) {
            const auto item = static_cast<std::uint32_t>(cursor.read(box->version < 2 ? 2 : 4));
            Location location;
            if (box->version >= 1)
                location.construction = static_cast<int>(cursor.read(2) & 15);
            cursor.read(2);  // data reference
            const std::uint64_t base = cursor.read(base_size);
            const std::uint64_t extents = cursor.read(2);
            for (std::uint64_t e = 0; e < extents && !cursor.failed(); ++e) {
                cursor.read(index_size);
                const std::uint64_t offset = cursor.read(offset_size);
                const std::uint64_t length = cursor.read(length_size);
                // Tests before adding, because a sum that wrapped round could land on a small
                // offset inside the file.
                if (offset <= UINT64_MAX - base)
                    location.extents.push_back({base + offset, length});
            }
            // An item whose entry is cut off is dropped whole, so no location is kept with some of
            // its extents missing.
            if (!cursor.failed())
                locations_[item] = std::move(location);
        }
    }

    void read_sizes(Bytes iprp)
    {
        const auto properties = child(iprp, "ipco");
        const auto associations = full_box(child(iprp, "ipma"));
        if (!properties || !associations)
            return;
        // Keeps the properties of all types, not just ispe, because the associations name a
        // property by its place in this list.
        const std::vector<Box> listed = boxes_in(*properties);
        Cursor cursor(associations->rest);
        const std::uint64_t count = cursor.read(4);
        for (std::uint64_t i = 0; i < count && !cursor.failed(); ++i) {
            const auto item = static_cast<std::uint32_t>(cursor.read(associations->version < 1 ? 2 : 4));
            const std::uint64_t links = cursor.read(1);
            for (std::uint64_t l = 0; l < links && !cursor.failed(); ++l) {
                const bool wide = (associations->flags & 1) != 0;
                // The top bit tells whether the property is essential and is masked off. Places
                // count from 1 and 0 means none: the byte 0x83 gives 3, which is listed[2].
                const std::uint64_t index = cursor.read(wide ? 2 : 1) & (wide ? 0x7FFF : 0x7F);
                if (index == 0 || index > listed.size() || listed[index - 1].type != "ispe")
                    continue;
                const auto ispe = full_box(listed[index - 1].payload);
                if (!ispe)
                    continue;
                Cursor size(ispe->rest);
                const auto width = static_cast<std::int64_t>(size.read(4));
                const auto height = static_cast<std::int64_t>(size.read(4));
                // Where an item has several readable ispe properties, the last one stays.
                if (!size.failed())
                    sizes_[item] = {width, height};
            }
        }
    }

    Bytes file_;
    Bytes idat_;
    std::map<std::uint32_t, std::array<char, 4>> types_;
    std::map<std::pair<std::string, std::uint32_t>, std::vector<std::uint32_t>> references_;
    std::map<std::uint32_t, Location> locations_;
    std::map<std::uint32_t, Size> sizes_;
};

// Sums that stay far from overflowing, whatever a file claims: sides are
// read as 32 bits at most, their product stays below 2^62.
constexpr std::int64_t ceiling = std::int64_t{1} << 62;

std::int64_t saturated_sum(std::int64_t a, std::int64_t b) { return std::min(ceiling, a + b); }

// Cuts each side to 2^31 before multiplying, so the product is at most 2^62. Two uncut sides of
// 2^32 - 1 would give nearly 2^64, too much for a signed 64-bit number.
std::int64_t area(Size size)
{
    constexpr std::int64_t longest = std::int64_t{1} << 31;
    return std::min(size.width, longest) * std::min(size.height, longest);
}

// The canvas a grid or overlay item's data gives.
std::optional<Size> canvas_of(const Items& items, std::uint32_t item, std::string_view type)
{
    // grid: version, flags, rows - 1, columns - 1; overlay: version, flags,
    // four fill values; then width and height, of 32 bits with flag 1.
    const std::size_t skip = type == "grid" ? 4 : 10;
    // Asks for the longest form, 12 bytes for a grid and 18 for an overlay. The form with 16-bit
    // sides needs 4 fewer, so getting less than was asked for is not yet a failure.
    const std::vector<std::uint8_t> data = items.data_start(item, skip + 8);
    if (data.size() < skip)
        return std::nullopt;
    Cursor cursor(data);
    cursor.read(1);
    // The grid data 00 00 01 02 04 00 03 00 has flag 0, so its sides take 2 bytes each: 0x0400 =
    // 1024 wide and 0x0300 = 768 high.
    const int side_bytes = (cursor.read(1) & 1) != 0 ? 4 : 2;
    cursor.read(static_cast<int>(skip) - 2);
    Size size;
    size.width = static_cast<std::int64_t>(cursor.read(side_bytes));
    size.height = static_cast<std::int64_t>(cursor.read(side_bytes));
    if (cursor.failed())
        return std::nullopt;
    return size;
}

// Two sizes of the same pictures combined.
void add(HeifDecodeSizes& sizes, const HeifDecodeSizes& more)
{
    // Header and decoded size are left alone, so they stay those of the picture passed first.
    sizes.canvas_pixels = std::max(sizes.canvas_pixels, more.canvas_pixels);
    sizes.coded_pixels = saturated_sum(sizes.coded_pixels, more.coded_pixels);
    sizes.longest_side = std::max(sizes.longest_side, more.longest_side);
    sizes.unknown_canvas = sizes.unknown_canvas || more.unknown_canvas;
}

// Walks the items depth first and gathers their sizes. It keeps a reference to items, which must
// outlive it.
class Sizer {
public:
    explicit Sizer(const Items& items) : items_(items) {}

    HeifDecodeSizes of(std::uint32_t item, int depth = 0)
    {
        const auto known = done_.find(item);
        if (known != done_.end())
            return known->second;
        // Goes back all zero for an item refused below. The depth is tested before the insert, so
        // an item that is too deep never enters in_work_, where nothing would take it out again.
        HeifDecodeSizes sizes;
        // libheif refuses cycles and deep nesting; they count for nothing here.
        if (depth > 8 || !in_work_.insert(item).second)
            return sizes;
        const Size own = items_.ispe(item).value_or(Size{});
        sizes.header_width = sizes.width = own.width;
        sizes.header_height = sizes.height = own.height;
        const std::string_view type = items_.type(item);
        // An iden item is derived too, but has no canvas data of its own, so its header size is
        // used.
        const bool derived = type == "grid" || type == "iovl" || type == "iden";
        if (type == "grid" || type == "iovl") {
            if (const auto canvas = canvas_of(items_, item, type)) {
                sizes.width = canvas->width;
                sizes.height = canvas->height;
            } else {
                sizes.unknown_canvas = true;
            }
        }
        // Takes the larger side of each: a header of 1000 x 800 with a canvas of 1024 x 768 counts
        // as 1024 x 800. A missing header or canvas adds nothing.
        const Size made{std::max(own.width, sizes.width), std::max(own.height, sizes.height)};
        sizes.longest_side = std::max(made.width, made.height);
        if (derived) {
            sizes.canvas_pixels = area(made);
            // A grid naming one 512 x 512 tile four times adds 262144 four times, 1048576 in all.
            // The first pass computes the tile and the other three take it from done_.
            for (const std::uint32_t part : items_.references("dimg", item))
                add(sizes, of(part, depth + 1));
        } else {
            sizes.coded_pixels = area(made);
        }
        in_work_.erase(item);
        done_[item] = sizes;
        return sizes;
    }

private:
    const Items& items_;
    // Results of finished items, so that a part with many parents is walked once.
    std::map<std::uint32_t, HeifDecodeSizes> done_;
    // The items on the path from the start to the current one; meeting one again means a cycle.
    std::set<std::uint32_t> in_work_;
};

}  // namespace

HeifDecodeSizes heif_decode_sizes(std::span<const std::uint8_t> file, std::uint32_t item)
{
    // The children of meta start after its version and flags, so they are read from rest.
    const auto meta = full_box(child(file, "meta"));
    if (!meta)
        return {};
    const Items items(file, meta->rest);
    Sizer sizer(items);
    // An auxl reference points from the auxiliary picture to its master, hence the search by
    // target below. One Sizer serves all the calls, so parts in common are computed once.
    HeifDecodeSizes sizes = sizer.of(item);
    // The alpha plane (an auxiliary picture of the primary) is decoded with it.
    for (const std::uint32_t auxiliary : items.referring("auxl", item))
        add(sizes, sizer.of(auxiliary));
    return sizes;
}

}  // namespace fv
