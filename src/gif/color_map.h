// GIF colour tables in memory: the global table of an image and the local
// table of a frame, and the fixed cube palette of 216 colours.
#pragma once

#include "gif/gif_stream.h"
#include "pixels/bitmap.h"
#include "platform/byte_sink.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace fv {

struct GifColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const GifColour&, const GifColour&) = default;
};

// An ordered list of up to 256 colours; what the codec uses for a palette.
using TGIFPalette = std::vector<GifColour>;
using PalettePtr = std::shared_ptr<const TGIFPalette>;

// 0x00BBGGRR, the packed colour that colour-map queries give and take.
using PackedColour = std::uint32_t;
constexpr PackedColour pack_colour(GifColour c)
{
    return c.red | (static_cast<PackedColour>(c.green) << 8) | (static_cast<PackedColour>(c.blue) << 16);
}

// Entry 36 i + 6 j + k is (51 i, 51 j, 51 k).
PalettePtr cube_palette();

// Bits per pixel of a table of count entries: the smallest n >= 1 with
// 2^n >= count, 0 for an empty table.
int colour_table_bits(int count) noexcept;

class TGIFColorMap {
public:
    static constexpr int max_entries = 256;

    TGIFColorMap() = default;
    TGIFColorMap(const TGIFColorMap&) = delete;
    TGIFColorMap& operator=(const TGIFColorMap&) = delete;
    virtual ~TGIFColorMap() = default;

    int count() const noexcept { return count_; }
    int capacity() const noexcept { return static_cast<int>(entries_.size()); }
    bool sorted() const noexcept { return sorted_; }
    int bits_per_pixel() const noexcept { return colour_table_bits(count_); }
    const GifColour* entries() const noexcept { return entries_.data(); }
    GifColour entry(int index) const { return entries_[static_cast<std::size_t>(index)]; }

    void Assign(const TGIFColorMap& other);
    int AppendColor(PackedColour colour);
    int FindColor(PackedColour colour) const;
    int AppendUniqueColor(PackedColour colour);
    void RemoveColor(int index);
    PackedColour ColorAt(int index);
    void Clear() noexcept;
    void TakePalette(const TGIFPalette& palette);
    void TakeColorTable(const ColourEntry* quads, int count);
    void TakeRasterColors(const TBitmap& raster);
    PalettePtr MakePalette() const;

    // Reads exactly count entries; the map is cleared first, so a failed read leaves it empty.
    void LoadFromStream(GifReadStream& stream, int count);
    // The entries, then zero entries up to a power of two.
    void SaveToStream(ByteSink& sink) const;

    bool SortByUsage();

protected:
    using Usage = std::array<std::uint64_t, max_entries>;
    using Remap = std::array<std::uint8_t, max_entries>;

    virtual void ReportWarning(GifFailure warning) = 0;
    // Adds one use per pixel of every pixel array that takes its colours from this map.
    virtual void CountUsage(Usage& usage) = 0;
    virtual void RemapPixels(const Remap& remap) = 0;
    virtual bool HasPixelsToSort() { return true; }
    virtual void NoteChange() = 0;

private:
    void grow_capacity(int needed);

    std::vector<GifColour> entries_;  // capacity entries, count_ of them valid
    int count_ = 0;
    bool sorted_ = false;
};

class TGIFHeader;
class TGIFSubImage;

class TGIFGlobalColorMap final : public TGIFColorMap {
public:
    explicit TGIFGlobalColorMap(TGIFHeader& header) : header_(header) {}

protected:
    void ReportWarning(GifFailure warning) override;
    void CountUsage(Usage& usage) override;
    void RemapPixels(const Remap& remap) override;
    bool HasPixelsToSort() override;
    void NoteChange() override;

private:
    TGIFHeader& header_;
};

class TGIFLocalColorMap final : public TGIFColorMap {
public:
    explicit TGIFLocalColorMap(TGIFSubImage& frame) : frame_(frame) {}

protected:
    void ReportWarning(GifFailure warning) override;
    void CountUsage(Usage& usage) override;
    void RemapPixels(const Remap& remap) override;
    void NoteChange() override;

private:
    TGIFSubImage& frame_;
};

}  // namespace fv
