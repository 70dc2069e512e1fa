// The halftone stretch on sizes and pixel formats taken from the input: the
// whole-raster form and the row-fed form must both stay inside their rasters
// and agree byte for byte.
#include "pixels/halftone_stretch.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Hands out the fuzz data piece by piece without owning it. Running out is no error: both methods
// go on with made-up values, so even an empty input gives a complete case.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    // Two bytes, high one first, reduced to below limit, which must not be zero: 0x01 0x2C is 300,
    // and with a limit of 200 gives 100. Missing bytes count as zero.
    std::uint32_t next(std::uint32_t limit)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 2; ++i)
            value = value << 8 | (at_ < size_ ? data_[at_++] : 0);
        return value % limit;
    }
    // Past the end the position keeps counting, so the filler varies instead of being flat:
    // position 10 gives 310, cut to 54.
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : static_cast<std::uint8_t>(at_++ * 31); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

constexpr std::array<fv::PixelFormat, 6> formats{fv::PixelFormat::bits1,  fv::PixelFormat::bits4,
                                                 fv::PixelFormat::bits8,  fv::PixelFormat::bits16,
                                                 fv::PixelFormat::bits24, fv::PixelFormat::bits32};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in(data, size);
    const fv::PixelFormat format = formats[in.next(formats.size())];
    // Sides up to 200 keep runs fast; 1 and extreme ratios are the interesting ones.
    const auto source_width = static_cast<std::int32_t>(in.next(200) + 1);
    const auto source_height = static_cast<std::int32_t>(in.next(200) + 1);
    // Unlike the source sides, target sides may be 0, so empty targets are tried too.
    const auto target_width = static_cast<std::int32_t>(in.next(200));
    const auto target_height = static_cast<std::int32_t>(in.next(200));

    fv::TBitmap source;
    source.allocate(format, source_width, source_height);
    if (fv::is_indexed(format)) {
        // From 0 to 256 entries, so pixels may hold indexes beyond a short table.
        std::vector<fv::ColourEntry> table(in.next(257));
        for (auto& entry : table)
            entry = {in.byte(), in.byte(), in.byte(), 0};
        source.set_colour_table(std::move(table));
    }
    for (std::int32_t y = 0; y < source_height; ++y)
        for (std::size_t x = 0; x < source.stride(); ++x)
            source.row(y)[x] = in.byte();

    fv::TBitmap whole;
    whole.allocate(fv::PixelFormat::bits24, target_width, target_height);
    fv::halftone_stretch(source, whole);

    fv::TBitmap fed;
    fed.allocate(fv::PixelFormat::bits24, target_width, target_height);
    {
        // The block ends the stretch object's life before its raster is compared.
        fv::RowStretch stretch(source_width, source_height, fed);
        for (std::int32_t y = 0; y < source_height; ++y) {
            std::uint8_t* row = stretch.next_row();
            source.read_row_bgr(y, row);
            stretch.add_row(row);
        }
    }
    // Compares only the pixel bytes, leaving row padding out. The abort is what makes a mismatch
    // visible to the fuzzer.
    for (std::int32_t y = 0; y < target_height && target_width > 0; ++y)
        if (std::memcmp(whole.row(y), fed.row(y), static_cast<std::size_t>(target_width) * 3) != 0)
            std::abort();
    return 0;
}
