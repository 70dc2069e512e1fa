/*
 * Works out from a HEIF file's boxes and stream headers how large the pictures are that decoding
 * an item makes, and finds derived pictures whose references cannot work. Items parses the meta
 * box once into maps keyed by item id and afterwards only answers queries; it keeps views of the
 * file's bytes, which must outlive it. What cannot be read is left out of those maps. Sizer walks
 * from an item down its dimg references and combines header, canvas and stream sizes, sharing one
 * memo and one scan budget over the whole call. The search for damage asks the same Items but
 * walks with a stack of its own instead of recursing.
 */
#include "heif/heif_items.h"

#include "heif/heif_boxes.h"
#include "heif/heif_streams.h"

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

    // Puts the first byte highest: 01 02 gives 1 << 8 | 2 = 258. A width of 0 reads nothing, gives
    // 0 and is no failure, which read_locations needs for fields a file leaves out. Since a
    // failure also reads as 0, callers must ask failed() before they trust a value; it stays set,
    // so once after a group of reads is enough.
    std::uint64_t read(int bytes)
    {
        if (bytes < 0 || static_cast<std::size_t>(bytes) > data_.size() - pos_) {
            failed_ = true;
            // From the end every later read of a byte or more fails as well, so no field is taken
            // from the wrong place after a failure.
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
    // Never passes data_.size(), so the subtraction in read cannot wrap around.
    std::size_t pos_ = 0;
    bool failed_ = false;
};

struct Size {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

struct Extent {
    // Counted from the start of the file or of idat; the base offset of iloc is already added.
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
    // The boxes may come in any order: each reader fills maps of its own, and idat is only looked
    // into when an item's data is asked for, after all boxes have been seen.
    Items(Bytes file, Bytes meta) : file_(file)
    {
        const std::vector<IsoBox> boxes = boxes_in(meta);
        for (const IsoBox& box : boxes) {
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

    // Empty for an item without a known type. The view points into types_ and lasts as long as
    // this object; its length is given because the four characters have no terminating zero.
    std::string_view type(std::uint32_t item) const
    {
        const auto found = types_.find(item);
        return found != types_.end() ? std::string_view(found->second.data(), 4) : std::string_view();
    }

    // The items that item refers to, in file order and with repeats kept, since a tile used twice
    // is counted twice. The shared empty vector lets callers hold the result by reference even
    // where there is no such entry.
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
        // The map is keyed by the referring item, so this direction needs a pass over all
        // references. An item comes out once even if it names the target several times.
        for (const auto& [key, to] : references_)
            if (key.first == type && std::find(to.begin(), to.end(), item) != to.end())
                from.push_back(key.second);
        return from;
    }

    bool exists(std::uint32_t item) const { return ids_.contains(item); }

    // The items whose pictures are made of others.
    std::vector<std::uint32_t> derived() const
    {
        std::vector<std::uint32_t> items;
        for (const auto& [item, type] : types_)
            if (is_derived(std::string_view(type.data(), 4)))
                items.push_back(item);
        return items;
    }

    // The payload of an item's decoder configuration box of this type.
    std::optional<Bytes> configuration(std::uint32_t item, std::string_view type) const
    {
        const auto found = configurations_.find(item);
        if (found == configurations_.end())
            return std::nullopt;
        // An item may have several such properties; the first one linked to it is taken.
        for (const IsoBox& box : found->second)
            if (box.type == type)
                return box.payload;
        return std::nullopt;
    }

    // An item's data as it lies in the file or in idat, cut where either ends.
    std::vector<Bytes> data_pieces(std::uint32_t item) const
    {
        // The pieces are views in extent order, so nothing is copied however large the item is.
        std::vector<Bytes> pieces;
        const auto found = locations_.find(item);
        if (found == locations_.end())
            return pieces;
        const Bytes source = found->second.construction == 1 ? idat_ : file_;
        for (const Extent& extent : found->second.extents) {
            if (extent.offset >= source.size())
                break;
            const std::uint64_t available = source.size() - extent.offset;
            const std::uint64_t length = extent.length == 0 ? available : std::min(extent.length, available);
            pieces.push_back(source.subspan(static_cast<std::size_t>(extent.offset), static_cast<std::size_t>(length)));
            // A shortened extent ends the list: a further piece would otherwise follow directly on
            // the cut, as if no bytes were lost between them.
            if (length < extent.length)
                break;
        }
        return pieces;
    }

    static bool is_derived(std::string_view type) { return type == "grid" || type == "iovl" || type == "iden"; }

    // The item types libheif makes a picture of; of any other item it has none.
    static bool is_picture(std::string_view type)
    {
        return is_derived(type) || type == "hvc1" || type == "av01" || type == "vvc1";
    }

    std::optional<Size> ispe(std::uint32_t item) const
    {
        const auto found = sizes_.find(item);
        return found != sizes_.end() ? std::optional<Size>(found->second) : std::nullopt;
    }

    // The first bytes of an item's data (fewer where it has fewer).
    std::vector<std::uint8_t> data_start(std::uint32_t item, std::size_t wanted) const
    {
        // Copies, unlike data_pieces, because even a header of a few bytes may be spread over
        // several extents and the caller wants it in one run.
        std::vector<std::uint8_t> bytes;
        const auto found = locations_.find(item);
        if (found == locations_.end())
            return bytes;
        const Bytes source = found->second.construction == 1 ? idat_ : file_;
        for (const Extent& extent : found->second.extents) {
            if (bytes.size() >= wanted || extent.offset >= source.size())
                break;
            const std::uint64_t available = source.size() - extent.offset;
            const std::uint64_t length = extent.length == 0 ? available : std::min(extent.length, available);
            // The loop has just made sure that bytes.size() is below wanted, so the difference is
            // at least 1 and cannot wrap.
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
        // The entry count is stepped over and not used: the entries are boxes and are found by
        // their own headers. Its width still matters, since a wrong one would shift every entry
        // after it.
        const std::size_t count_bytes = box->version == 0 ? 2 : 4;
        if (box->rest.size() < count_bytes)
            return;
        for (const IsoBox& entry : boxes_in(box->rest.subspan(count_bytes))) {
            const auto infe = full_box(entry.payload);
            if (entry.type != "infe" || !infe)
                continue;
            Cursor cursor(infe->rest);
            // Earlier versions name an item without a type.
            if (infe->version < 2) {
                // Such an item exists but has no type, so heif_reference_damage finds it present
                // and yet reports it as no picture when a derived one uses it.
                const auto item = static_cast<std::uint32_t>(cursor.read(2));
                if (!cursor.failed())
                    ids_.insert(item);
                continue;
            }
            const auto item = static_cast<std::uint32_t>(cursor.read(infe->version == 2 ? 2 : 4));
            // The protection index lies between the id and the type and has to be read past.
            cursor.read(2);
            const auto type = static_cast<std::uint32_t>(cursor.read(4));
            if (!cursor.failed()) {
                ids_.insert(item);
                // Takes the four characters from the highest byte down: 0x68766331 becomes h, v,
                // c, 1. A later entry for the same id replaces the type.
                types_[item] = {static_cast<char>(type >> 24), static_cast<char>(type >> 16),
                                static_cast<char>(type >> 8), static_cast<char>(type)};
            }
        }
    }

    void read_references(Bytes payload)
    {
        const auto box = full_box(payload);
        if (!box)
            return;
        const int id_bytes = box->version == 0 ? 2 : 4;
        for (const IsoBox& reference : boxes_in(box->rest)) {
            Cursor cursor(reference.payload);
            const auto from = static_cast<std::uint32_t>(cursor.read(id_bytes));
            const auto count = cursor.read(2);
            // Boxes of the same type and source share this vector, so a second one adds to the
            // first instead of replacing it.
            std::vector<std::uint32_t>& to = references_[{std::string(reference.type), from}];
            for (std::uint64_t i = 0; i < count && !cursor.failed(); ++i) {
                const auto id = static_cast<std::uint32_t>(cursor.read(id_bytes));
                // The 0 of a failed read must not be taken for an item id; the ids read before the
                // cut are kept.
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
        // Two four-bit widths share a byte: 0x44 means offsets of 4 bytes and lengths of 4 bytes.
        // A width of 0 means the field is absent and reads as 0, so an absent length runs to the
        // end of the source.
        const auto sizes = cursor.read(1);
        const int offset_size = static_cast<int>(sizes >> 4), length_size = static_cast<int>(sizes & 15);
        const auto more = cursor.read(1);
        const int base_size = static_cast<int>(more >> 4);
        // Version 0 has no extent index and leaves these four bits without meaning, so they must
        // not widen the entries.
        const int index_size = box->version >= 1 ? static_cast<int>(more & 15) : 0;
        const std::uint64_t count = cursor.read(box->version < 2 ? 2 : 4);
        // The count comes from the file and may be huge; stopping at the first failed read bounds
        // the loop by the bytes that are there.
        for (std::uint64_t i = 0; i < count && !cursor.failed(); ++i) {
            const auto item = static_cast<std::uint32_t>(cursor.read(box->version < 2 ? 2 : 4));
            Location location;
            if (box->version >= 1)
                location.construction = static_cast<int>(cursor.read(2) & 15);
            cursor.read(2);  // data reference
            const std::uint64_t base = cursor.read(base_size);
            const std::uint64_t extents = cursor.read(2);
            for (std::uint64_t e = 0; e < extents && !cursor.failed(); ++e) {
                // The index is not needed, but its bytes come before the offset.
                cursor.read(index_size);
                const std::uint64_t offset = cursor.read(offset_size);
                const std::uint64_t length = cursor.read(length_size);
                // An extent whose start does not fit 64 bits is dropped, as a wrapped sum would
                // point at unrelated bytes near the start.
                if (offset <= UINT64_MAX - base)
                    location.extents.push_back({base + offset, length});
            }
            // An item cut off in the middle is not stored at all, so its extents are never taken
            // for the whole list. Items read before it stay.
            if (!cursor.failed())
                locations_[item] = std::move(location);
        }
    }

    // Joins two tables: ipco lists the properties once, ipma says which of them belong to which
    // item. Several items may share one property, and without either table no item gets a size or
    // configuration.
    void read_sizes(Bytes iprp)
    {
        const auto properties = child(iprp, "ipco");
        const auto associations = full_box(child(iprp, "ipma"));
        if (!properties || !associations)
            return;
        // Links name a property by its place in this list, so boxes of types not used here must
        // stay in it; leaving them out would shift the numbers.
        const std::vector<IsoBox> listed = boxes_in(*properties);
        Cursor cursor(associations->rest);
        const std::uint64_t count = cursor.read(4);
        for (std::uint64_t i = 0; i < count && !cursor.failed(); ++i) {
            const auto item = static_cast<std::uint32_t>(cursor.read(associations->version < 1 ? 2 : 4));
            const std::uint64_t links = cursor.read(1);
            for (std::uint64_t l = 0; l < links && !cursor.failed(); ++l) {
                const bool wide = (associations->flags & 1) != 0;
                // The top bit marks a property as essential and is masked off: the byte 0x82 gives
                // index 2, which is listed[1]. Index 0 stands for no property, as does the 0 of a
                // failed read.
                const std::uint64_t index = cursor.read(wide ? 2 : 1) & (wide ? 0x7FFF : 0x7F);
                if (index == 0 || index > listed.size())
                    continue;
                const IsoBox& property = listed[index - 1];
                if (property.type == "hvcC" || property.type == "av1C")
                    configurations_[item].push_back(property);
                if (property.type != "ispe")
                    continue;
                const auto ispe = full_box(listed[index - 1].payload);
                if (!ispe)
                    continue;
                Cursor size(ispe->rest);
                const auto width = static_cast<std::int64_t>(size.read(4));
                const auto height = static_cast<std::int64_t>(size.read(4));
                // With several ispe properties on one item the last readable one counts.
                if (!size.failed())
                    sizes_[item] = {width, height};
            }
        }
    }

    Bytes file_;
    Bytes idat_;
    std::map<std::uint32_t, std::array<char, 4>> types_;
    // The key is the reference type and the item that refers, the value the items referred to.
    std::map<std::pair<std::string, std::uint32_t>, std::vector<std::uint32_t>> references_;
    std::map<std::uint32_t, Location> locations_;
    std::map<std::uint32_t, Size> sizes_;
    // Holds more than the keys of types_: items listed without a type are here too.
    std::set<std::uint32_t> ids_;
    std::map<std::uint32_t, std::vector<IsoBox>> configurations_;
};

// Sums that stay far from overflowing, whatever a file claims: sides are
// read as 32 bits at most, their product stays below 2^62.
constexpr std::int64_t ceiling = std::int64_t{1} << 62;

std::int64_t saturated_sum(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    // Only meant for sums of values from 0 to the ceiling. Two ceilings make 2^63, which overflows
    // and gives the ceiling again, so the result can always go into the next sum.
    return __builtin_add_overflow(a, b, &sum) ? ceiling : std::min(ceiling, sum);
}

std::int64_t area(Size size)
{
    constexpr std::int64_t longest = std::int64_t{1} << 31;
    // The limit on each side keeps the product within 64 bits: two sides of 4294967295 count as
    // 2^31 each and give exactly 2^62, the ceiling. Sides from a stream pass through here too and
    // may be longer than a box could say.
    return std::min(size.width, longest) * std::min(size.height, longest);
}

// The canvas a grid or overlay item's data gives.
std::optional<Size> canvas_of(const Items& items, std::uint32_t item, std::string_view type)
{
    // grid: version, flags, rows - 1, columns - 1; overlay: version, flags,
    // four fill values; then width and height, of 32 bits with flag 1.
    const std::size_t skip = type == "grid" ? 4 : 10;
    // Asks for the longest form, two sides of 4 bytes; getting fewer is no fault as long as the
    // sides fit. Grid data 00 00 01 01 08 00 06 00 has flag 1 unset, so its sides take 2 bytes
    // each and give 2048 by 1536.
    const std::vector<std::uint8_t> data = items.data_start(item, skip + 8);
    if (data.size() < skip)
        return std::nullopt;
    Cursor cursor(data);
    cursor.read(1);
    const int side_bytes = (cursor.read(1) & 1) != 0 ? 4 : 2;
    // Two bytes of version and flags are already read, so 2 are left for a grid and 8 for an
    // overlay; both fit a single read, whose value is dropped.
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
    // Canvases are compared while coded pixels are summed. The header and decoded size of sizes
    // stay untouched, so they remain those of the picture the walk began with.
    sizes.canvas_pixels = std::max(sizes.canvas_pixels, more.canvas_pixels);
    sizes.coded_pixels = saturated_sum(sizes.coded_pixels, more.coded_pixels);
    sizes.longest_side = std::max(sizes.longest_side, more.longest_side);
    sizes.unknown_canvas = sizes.unknown_canvas || more.unknown_canvas;
    // The first finding wins, so the order of the calls decides which picture is reported.
    if (!sizes.larger_stream)
        sizes.larger_stream = more.larger_stream;
    if (sizes.unreadable_stream.empty())
        sizes.unreadable_stream = more.unreadable_stream;
}

// A side as a coded stream may pad it, to whole blocks of the largest
// coding size either format uses.
std::int64_t padded(std::int64_t side) { return (side + 63) / 64 * 64; }

// Sums up what decoding an item makes, parts included. One object must serve all items of a call,
// so that they share the memo and the budget; it refers to Items, which has to outlive it.
class Sizer {
public:
    // Pictures whose data lie apart walk fewer units than the file has
    // bytes; only data laid over each other again and again takes more.
    Sizer(const Items& items, std::size_t file_size) : items_(items), budget_(file_size / 2 + 4096) {}

    // Sizes item first and its parts after it, each part one level deeper. A part used again comes
    // from done_, so its stream is scanned once but its pixels count at each use: a grid naming
    // one 512 by 512 tile four times has 4 * 262144 = 1048576 coded pixels.
    HeifDecodeSizes of(std::uint32_t item, int depth = 0)
    {
        const auto known = done_.find(item);
        if (known != done_.end())
            return known->second;
        HeifDecodeSizes sizes;
        // libheif refuses cycles and deep nesting; they count for nothing here.
        if (depth > 8 || !in_work_.insert(item).second)
            return sizes;
        // Without an ispe the header size is 0 by 0, and canvas and stream alone decide.
        const Size own = items_.ispe(item).value_or(Size{});
        sizes.header_width = sizes.width = own.width;
        sizes.header_height = sizes.height = own.height;
        const std::string_view type = items_.type(item);
        const bool derived = Items::is_derived(type);
        if (type == "grid" || type == "iovl") {
            if (const auto canvas = canvas_of(items_, item, type)) {
                sizes.width = canvas->width;
                sizes.height = canvas->height;
            } else {
                // The width and height stay those of the header, so callers have to look at this
                // flag before relying on them.
                sizes.unknown_canvas = true;
            }
        }
        // A decoder makes the picture its stream holds, padding and all.
        const Size coded = derived ? Size{} : check_stream(item, type, own, sizes);
        // Each side is the largest that header, canvas or stream gives, so an understated header
        // cannot lower the count. A stream that could not be read adds 0 and leaves the header's
        // size.
        const Size made{std::max({own.width, sizes.width, coded.width}),
                        std::max({own.height, sizes.height, coded.height})};
        sizes.longest_side = std::max(made.width, made.height);
        if (derived) {
            sizes.canvas_pixels = area(made);
            for (const std::uint32_t part : items_.references("dimg", item))
                add(sizes, of(part, depth + 1));
        } else {
            sizes.coded_pixels = area(made);
        }
        // Taken out only after all parts are done; until then a part that leads back here finds
        // the item in work and counts for nothing.
        in_work_.erase(item);
        done_[item] = sizes;
        return sizes;
    }

private:
    // The size of the pictures in a coded item's stream, where its format
    // is one whose stream is read here; notes in sizes what is wrong with it.
    Size check_stream(std::uint32_t item, std::string_view type, Size own, HeifDecodeSizes& sizes)
    {
        const bool hevc = type == "hvc1";
        // Other types, vvc1 among them, are counted at their header's size alone, and no note is
        // left.
        if (!hevc && type != "av01")
            return {};
        const auto configuration = items_.configuration(item, hevc ? "hvcC" : "av1C");
        // libheif decodes neither without its configuration.
        if (!configuration) {
            sizes.unreadable_stream =
                std::string(hevc ? "an HEVC" : "an AV1") + " picture has no decoder configuration";
            return {};
        }
        const std::vector<Bytes> data = items_.data_pieces(item);
        const StreamScan scan =
            hevc ? scan_hevc_stream(*configuration, data, budget_) : scan_av1_stream(*configuration, data, budget_);
        // Has to come first: a scan that ran out of budget may have found nothing yet, and would
        // otherwise be reported as a missing header.
        if (scan.exhausted) {
            // Set even if sizes were found before the budget ran out, since a larger one could
            // still follow.
            sizes.unreadable_stream = "the data of its coded pictures overlaps too often to be checked";
        } else if (scan.unreadable || !scan.found) {
            // No decoder makes a picture without them.
            sizes.unreadable_stream = std::string("the ") + (hevc ? "sequence parameter set" : "sequence header") +
                                      " of a coded picture cannot be read";
        } else {
            const Size coded{scan.largest.width, scan.largest.height};
            // For a header of 1920 by 1080 a stream of 1920 by 1088 passes as padding, while one
            // of 1920 by 1152 is noted. With no ispe the limit is 0, so any size found is noted.
            if (coded.width > padded(own.width) || coded.height > padded(own.height))
                sizes.larger_stream = HeifDecodeSizes::Mismatch{coded.width, coded.height, own.width, own.height};
            return coded;
        }
        return {};
    }

    const Items& items_;
    // Handed to the scans by reference and never refilled: all pictures of the call draw on the
    // same amount. A file of 10000 bytes gets 5000 + 4096 = 9096 units.
    std::uint64_t budget_;
    std::map<std::uint32_t, HeifDecodeSizes> done_;
    std::set<std::uint32_t> in_work_;
};

std::optional<Items> items_of(std::span<const std::uint8_t> file)
{
    const auto meta = full_box(child(file, "meta"));
    if (!meta)
        return std::nullopt;
    // Built in place from the file as well as the meta box, because extents are counted from the
    // start of the file and not of the box.
    return std::optional<Items>(std::in_place, file, meta->rest);
}

}  // namespace

HeifDecodeSizes heif_decode_sizes(std::span<const std::uint8_t> file, std::uint32_t item)
{
    const auto items = items_of(file);
    if (!items)
        return {};
    Sizer sizer(*items, file.size());
    HeifDecodeSizes sizes = sizer.of(item);
    // The alpha plane (an auxiliary picture of the primary) is decoded with it.
    for (const std::uint32_t auxiliary : items->referring("auxl", item))
        add(sizes, sizer.of(auxiliary));
    return sizes;
}

// Returns the first damage found as the rest of a sentence. The plain checks run over all derived
// pictures before the walk for cycles, so the walk only meets parts that exist and are pictures.
std::string heif_reference_damage(std::span<const std::uint8_t> file)
{
    // These checks read the first meta box, libheif more than that.
    const std::vector<IsoBox> boxes = boxes_in(file);
    if (std::count_if(boxes.begin(), boxes.end(), [](const IsoBox& box) { return box.type == "meta"; }) > 1)
        return "it holds more than one set of items (meta boxes)";
    const auto items = items_of(file);
    if (!items)
        return {};
    const std::vector<std::uint32_t> derived = items->derived();
    const auto name = [](std::uint32_t item) { return "picture " + std::to_string(item); };
    for (const std::uint32_t item : derived) {
        const std::vector<std::uint32_t>& parts = items->references("dimg", item);
        if (parts.empty())
            return name(item) + " is made of no other picture";
        for (const std::uint32_t part : parts) {
            if (!items->exists(part))
                return name(item) + " is made of " + name(part) + ", which is not there";
            if (!Items::is_picture(items->type(part)))
                return name(item) + " is made of item " + std::to_string(part) + ", which is no picture";
        }
    }
    // A walk along the derived pictures' parts, with a stack of its own
    // since a file may chain any number of them.
    enum class Seen : std::uint8_t { not_yet, on_path, done };
    // An item looked up for the first time starts as not_yet, the enumerator with value 0.
    std::map<std::uint32_t, Seen> seen;
    for (const std::uint32_t start : derived) {
        if (seen[start] != Seen::not_yet)
            continue;
        // Each entry is a picture and the number of its parts already looked at, so the walk can
        // go on where it left off when a part is finished.
        std::vector<std::pair<std::uint32_t, std::size_t>> path{{start, 0}};
        seen[start] = Seen::on_path;
        while (!path.empty()) {
            // Both names refer into path, which may move its entries when it grows. So next is
            // advanced before emplace_back, and neither is used after it.
            auto& [item, next] = path.back();
            const std::vector<std::uint32_t>& parts = items->references("dimg", item);
            if (next == parts.size()) {
                seen[item] = Seen::done;
                path.pop_back();
                continue;
            }
            const std::uint32_t part = parts[next++];
            // A coded picture has no parts to follow, so it cannot close a circle.
            if (!Items::is_derived(items->type(part)))
                continue;
            Seen& state = seen[part];
            // Only a picture still on the path closes a circle: with 1 made of 2 and 2 made of 1,
            // the walk from 1 meets 1 again below 2. If 2 and 3 both use 4, it is done by the
            // second meeting and passes. Each picture enters the path once, so shared parts do not
            // multiply the work.
            if (state == Seen::on_path)
                return name(part) + " is made of itself";
            if (state == Seen::not_yet) {
                state = Seen::on_path;
                path.emplace_back(part, 0);
            }
        }
    }
    return {};
}

}  // namespace fv
