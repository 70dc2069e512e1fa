/*
 * Keeps a GIF colour table as an array with spare room, of which the first count_ entries are
 * valid, and edits, reads, writes and sorts it. The base class does the table work and reaches its
 * owner through virtual hooks: a global map acts on the frames whose effective map it is, a local
 * map on its one frame. NoteChange hands the owner a null palette, so one made from the old
 * colours is not kept there. Sorting moves entries, so it must renumber the pixels in the same
 * step.
 */
#include "gif/color_map.h"

#include "gif/gif_image.h"

#include <algorithm>
#include <utility>

namespace fv {

// Blue runs fastest, which matches the index arithmetic of TNetscapeColorLookup: levels 2, 0, 5
// are entry 72 + 0 + 5 = 77, colour (102, 0, 255).
PalettePtr cube_palette()
{
    auto palette = std::make_shared<TGIFPalette>();
    palette->reserve(216);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            for (int k = 0; k < 6; ++k)
                palette->push_back({static_cast<std::uint8_t>(51 * i), static_cast<std::uint8_t>(51 * j),
                                    static_cast<std::uint8_t>(51 * k)});
    return palette;
}

// Starts at one bit, so a single colour still gets a table of two. 3 gives 2 bits, 216 and 256
// give 8.
int colour_table_bits(int count) noexcept
{
    if (count <= 0)
        return 0;
    int bits = 1;
    while ((1 << bits) < count)
        ++bits;
    return bits;
}

// Room grows to 16, then in steps of 32 up to 256: 17 needs 32, 33 needs 64. The size of entries_
// is itself the capacity, and resize fills the new room with black.
void TGIFColorMap::grow_capacity(int needed)
{
    if (needed < capacity())
        return;
    const int capacity = needed <= 16 ? 16 : std::min((needed + 31) / 32 * 32, max_entries);
    entries_.resize(static_cast<std::size_t>(capacity));
}

// The colours, their count and the sorted mark are copied; the map stays bound to its own owner.
void TGIFColorMap::Assign(const TGIFColorMap& other)
{
    if (&other == this)
        return;
    entries_ = other.entries_;
    count_ = other.count_;
    sorted_ = other.sorted_;
    NoteChange();
}

int TGIFColorMap::AppendColor(PackedColour colour)
{
    // Thrown before anything changes, so a full table stays as it was.
    if (count_ >= max_entries)
        throw GIFException(GifFailure::color_table_overflow);
    if (count_ >= capacity())
        grow_capacity(count_ + 1);
    // Red is the low byte: 0x000000FF is pure red. Bits above the low 24 are dropped.
    entries_[static_cast<std::size_t>(count_)] = {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
                                                  static_cast<std::uint8_t>(colour >> 16)};
    ++count_;
    // The new colour has no known usage, so the most-used-first order can't be claimed any more.
    sorted_ = false;
    NoteChange();
    return count_ - 1;
}

int TGIFColorMap::FindColor(PackedColour colour) const
{
    // The top byte of the query is masked off, because pack_colour leaves it zero and a set bit
    // there would prevent a match.
    const auto matches = [&](int i) { return pack_colour(entries_[static_cast<std::size_t>(i)]) == (colour & 0xFFFFFF); };
    if (sorted_) {
        // Most used first: the first match is the likeliest.
        for (int i = 0; i < count_; ++i)
            if (matches(i))
                return i;
    } else {
        // With duplicate colours this direction finds the last one, the sorted search the first.
        for (int i = count_ - 1; i >= 0; --i)
            if (matches(i))
                return i;
    }
    return -1;
}

// A full table throws just for a colour it does not hold yet.
int TGIFColorMap::AppendUniqueColor(PackedColour colour)
{
    const int found = FindColor(colour);
    return found >= 0 ? found : AppendColor(colour);
}

// Later entries move down by one, but pixels are not renumbered here. After entry 3 is removed, a
// pixel of value 5 shows what was entry 6.
void TGIFColorMap::RemoveColor(int index)
{
    if (index < 0 || index >= count_)
        throw GIFException(GifFailure::invalid_color_index);
    entries_.erase(entries_.begin() + index);
    // Puts back the slot that erase took, so the capacity stays the same.
    entries_.push_back({});
    --count_;
    sorted_ = false;
    NoteChange();
}

PackedColour TGIFColorMap::ColorAt(int index)
{
    if (index < 0 || index >= count_) {
        // A bad index is a warning, answered with the first entry. An empty table has none to
        // offer, so it throws after the warning.
        ReportWarning(GifFailure::invalid_color_index);
        if (count_ == 0)
            throw GIFException(GifFailure::color_table_empty);
        index = 0;
    }
    return pack_colour(entries_[static_cast<std::size_t>(index)]);
}

// The capacity drops to 0 as well, so grow_capacity must run before entries are written again.
void TGIFColorMap::Clear() noexcept
{
    entries_.clear();
    entries_.shrink_to_fit();
    count_ = 0;
    sorted_ = false;
}

// Replaces the whole table; colours past the 256th are dropped, and an empty palette leaves the
// map empty.
void TGIFColorMap::TakePalette(const TGIFPalette& palette)
{
    Clear();
    if (palette.empty())
        return;
    const int n = std::min(static_cast<int>(palette.size()), max_entries);
    grow_capacity(n);
    std::copy_n(palette.begin(), n, entries_.begin());
    count_ = n;
    NoteChange();
}

void TGIFColorMap::TakeColorTable(const ColourEntry* quads, int count)
{
    Clear();
    if (count <= 0)
        return;
    count = std::min(count, max_entries);
    grow_capacity(count);
    for (int i = 0; i < count; ++i)
        entries_[static_cast<std::size_t>(i)] = {quads[i].red, quads[i].green, quads[i].blue};
    count_ = count;
    NoteChange();
}

void TGIFColorMap::TakeRasterColors(const TBitmap& raster)
{
    const auto& table = raster.colour_table();
    TakeColorTable(table.data(), static_cast<int>(std::min<std::size_t>(table.size(), max_entries)));
    // TakeColorTable returns before its own NoteChange when there are no colours, so this call
    // covers a raster with an empty table.
    NoteChange();
}

PalettePtr TGIFColorMap::MakePalette() const
{
    if (count_ == 0)
        return nullptr;
    // Copies the valid entries without the spare room; later edits to the map do not reach the
    // palette.
    return std::make_shared<TGIFPalette>(entries_.begin(), entries_.begin() + count_);
}

// The count must be 0 to 256, which is what the byte buffer holds.
void TGIFColorMap::LoadFromStream(GifReadStream& stream, int count)
{
    Clear();
    grow_capacity(count);
    std::array<std::uint8_t, 3 * max_entries> bytes{};
    stream.read_exact(bytes.data(), 3 * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        entries_[static_cast<std::size_t>(i)] = {bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
    // Set last, after the read has succeeded; until then the map counts as empty.
    count_ = count;
}

void TGIFColorMap::SaveToStream(ByteSink& sink) const
{
    if (count_ == 0)
        return;
    // Starts as zeros, which supply the padding entries.
    std::array<std::uint8_t, 3 * max_entries> bytes{};
    for (int i = 0; i < count_; ++i) {
        const GifColour c = entries_[static_cast<std::size_t>(i)];
        bytes[3 * i] = c.red;
        bytes[3 * i + 1] = c.green;
        bytes[3 * i + 2] = c.blue;
    }
    // Five colours need 3 bits, so 8 entries or 24 bytes are written, the last 9 of them zero.
    sink.write(std::span(bytes.data(), 3 * (std::size_t{1} << bits_per_pixel())));
}

namespace {

struct UsagePair {
    std::uint64_t uses;
    int index;
};

// Most used first. Not stable: equal counts end where this leaves them.
void sort_by_uses(std::vector<UsagePair>& pairs, int left, int right)
{
    // A quicksort in place: it splits the range around a pivot, recurses into the left part and
    // loops on the right. Uses 5, 9, 2 split around 9 into 9 and 5, 2, and the next round leaves
    // 9, 5, 2.
    int i = left;
    do {
        i = left;
        int j = right;
        // Copied by value, since the swaps below may move the pivot's pair.
        const std::uint64_t pivot = pairs[static_cast<std::size_t>((left + right) / 2)].uses;
        do {
            // Both scans stop at a value equal to the pivot, which keeps them inside the range.
            while (pairs[static_cast<std::size_t>(i)].uses > pivot)
                ++i;
            while (pairs[static_cast<std::size_t>(j)].uses < pivot)
                --j;
            if (i <= j) {
                std::swap(pairs[static_cast<std::size_t>(i)], pairs[static_cast<std::size_t>(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (left < j)
            sort_by_uses(pairs, left, j);
        left = i;
    } while (i < right);
}

}  // namespace

// Returns false when there is nothing to sort: fewer than two entries, or no pixels to count.
// Otherwise the table ends up most used first and the result is true.
bool TGIFColorMap::SortByUsage()
{
    if (count_ <= 1 || !HasPixelsToSort())
        return false;
    sorted_ = true;
    Usage usage{};
    CountUsage(usage);
    std::vector<UsagePair> pairs(static_cast<std::size_t>(count_));
    for (int e = 0; e < count_; ++e)
        pairs[static_cast<std::size_t>(e)] = {usage[static_cast<std::size_t>(e)], e};
    sort_by_uses(pairs, 0, count_ - 1);

    bool moved = false;
    for (int p = 0; p < count_; ++p)
        moved = moved || pairs[static_cast<std::size_t>(p)].index != p;
    // The order is already right, so nothing is remapped or trimmed and the owner is not told.
    if (!moved)
        return true;

    // Starts as the identity, so pixel values at or beyond count_ keep their value.
    Remap remap{};
    for (int p = 0; p < max_entries; ++p)
        remap[static_cast<std::size_t>(p)] = static_cast<std::uint8_t>(p);
    // The pair's index is the old place and p the new one. Uses 5, 0, 9 sort to old places 2, 0,
    // 1, so old 0 becomes 1, old 1 becomes 2 and old 2 becomes 0.
    for (int p = 0; p < count_; ++p)
        remap[static_cast<std::size_t>(pairs[static_cast<std::size_t>(p)].index)] = static_cast<std::uint8_t>(p);
    RemapPixels(remap);

    // Made as large as the old array, so the capacity survives the move.
    std::vector<GifColour> moved_entries(entries_.size());
    for (int e = 0; e < count_; ++e)
        moved_entries[remap[static_cast<std::size_t>(e)]] = entries_[static_cast<std::size_t>(e)];
    entries_ = std::move(moved_entries);
    for (int p = 0; p < count_; ++p) {
        // Counts fall from here on, so the first zero starts the unused tail, which is cut off. In
        // the example above count_ becomes 2.
        if (pairs[static_cast<std::size_t>(p)].uses == 0) {
            std::fill(entries_.begin() + p, entries_.end(), GifColour{});
            count_ = p;
            break;
        }
    }
    NoteChange();
    return true;
}

// ---- owners -------------------------------------------------------------

namespace {

void count_frame(const TGIFSubImage& frame, std::array<std::uint64_t, 256>& usage)
{
    for (std::uint8_t pixel : frame.pixels())
        ++usage[pixel];
}

void remap_frame(TGIFSubImage& frame, const std::array<std::uint8_t, 256>& remap)
{
    for (std::uint8_t& pixel : frame.pixels())
        pixel = remap[pixel];
    // The transparent index names an entry just as pixels do. Left alone, it would make another
    // colour transparent after the sort.
    if (frame.transparent() && frame.graphic_control() != nullptr)
        frame.graphic_control()->set_transparent_index(remap[frame.graphic_control()->transparent_index()]);
}

}  // namespace

void TGIFGlobalColorMap::ReportWarning(GifFailure warning) { header_.image().DispatchWarning(this, 1, warning); }

void TGIFGlobalColorMap::CountUsage(Usage& usage)
{
    TGIFImage& image = header_.image();
    // Frames that take their colours from another map are skipped, since their pixel values index
    // that map's entries.
    for (std::size_t i = 0; i < image.frame_count(); ++i)
        if (&image.frame(i).EffectiveColorMap() == this)
            count_frame(image.frame(i), usage);
}

void TGIFGlobalColorMap::RemapPixels(const Remap& remap)
{
    TGIFImage& image = header_.image();
    // The test must pick the same frames as CountUsage. A frame missed here would keep old indexes
    // into the reordered table.
    for (std::size_t i = 0; i < image.frame_count(); ++i)
        if (&image.frame(i).EffectiveColorMap() == this)
            remap_frame(image.frame(i), remap);
}

bool TGIFGlobalColorMap::HasPixelsToSort() { return !header_.image().Empty(); }

void TGIFGlobalColorMap::NoteChange() { header_.image().SetPalette(nullptr); }

void TGIFLocalColorMap::ReportWarning(GifFailure warning) { frame_.image().DispatchWarning(this, 1, warning); }

// A local map belongs to one frame, so no search through the image is needed.
void TGIFLocalColorMap::CountUsage(Usage& usage) { count_frame(frame_, usage); }

void TGIFLocalColorMap::RemapPixels(const Remap& remap) { remap_frame(frame_, remap); }

void TGIFLocalColorMap::NoteChange() { frame_.SetPalette(nullptr); }

}  // namespace fv
