/*
 * Pins down how TBitmap lays out, grows, converts, clones and refuses rasters. The tests write raw
 * bytes through row() and read colours back through pixel(), so they check the packing of each
 * format along with the operation under test. Expected colours are written as ColourEntry values
 * in blue, green, red order, with the last member zero.
 */
#include "pixels/bitmap.h"

#include "platform/errors.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace fv {
namespace {

TEST(Bitmap, RowsArePaddedToFourBytes)
{
    // Bits are rounded up to whole bytes and then to a multiple of four: 3 pixels of 24 bits take
    // 9 bytes, so 12; 33 pixels of 1 bit take 5 bytes, so 8.
    EXPECT_EQ(row_stride(PixelFormat::bits24, 3), 12u);
    EXPECT_EQ(row_stride(PixelFormat::bits1, 33), 8u);
    EXPECT_EQ(row_stride(PixelFormat::bits4, 9), 8u);
    EXPECT_EQ(row_stride(PixelFormat::bits16, 3), 8u);
    EXPECT_EQ(row_stride(PixelFormat::bits32, 0), 0u);
}

TEST(Bitmap, GrowingKeepsPixelsAndFillsWhite)
{
    TBitmap raster;
    raster.allocate(PixelFormat::bits24, 2, 1);
    raster.row(0)[0] = 1, raster.row(0)[1] = 2, raster.row(0)[2] = 3;
    raster.set_width(3);
    raster.set_height(2);
    EXPECT_EQ(raster.pixel(0, 0), (ColourEntry{1, 2, 3, 0}));
    EXPECT_EQ(raster.pixel(2, 0), (ColourEntry{255, 255, 255, 0}));
    EXPECT_EQ(raster.pixel(0, 1), (ColourEntry{255, 255, 255, 0}));
    EXPECT_EQ(raster.pixel_format(), PixelFormat::bits24);

    // An indexed raster takes the entry nearest to white.
    TBitmap indexed;
    indexed.allocate(PixelFormat::bits4, 1, 1);
    indexed.set_colour_table({{0, 0, 0, 0}, {200, 210, 220, 0}, {10, 10, 10, 0}});
    // The high four bits are the left pixel, so this is index 2, the dark grey. The pixels added
    // by growing get index 1, since 200, 210, 220 is the table's closest entry to white.
    indexed.row(0)[0] = 0x20;
    indexed.set_size(2, 2);
    EXPECT_EQ(indexed.pixel(0, 0), (ColourEntry{10, 10, 10, 0}));
    EXPECT_EQ(indexed.pixel(1, 0), (ColourEntry{200, 210, 220, 0}));
    EXPECT_EQ(indexed.pixel(1, 1), (ColourEntry{200, 210, 220, 0}));
}

TEST(Bitmap, ConvertsEveryFormatToTwentyFourBits)
{
    struct Case {
        PixelFormat format;
        BitMasks masks;
        std::vector<std::uint8_t> row;
        ColourEntry first, second;
    };
    const std::vector<ColourEntry> table{{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}};
    // Small indices are packed from the high bits down: 0x21 is entry 2, then entry 1. Words of 16
    // bits are little-endian and masks run red, green, blue, so 0x1F, 0x00 under 5-5-5 is full
    // blue. Channels are widened to 0..255 with rounding: a 5-bit 16 becomes 16 * 255 / 31 =
    // 131.6, hence 132. In the last case red sits in the lowest byte, so 1, 2, 3 reads back as 3,
    // 2, 1.
    const Case cases[] = {
        {PixelFormat::bits1, {}, {0b01000000}, table[0], table[1]},
        {PixelFormat::bits4, {}, {0x21}, table[2], table[1]},
        {PixelFormat::bits8, {}, {1, 2}, table[1], table[2]},
        {PixelFormat::bits16, masks_555, {0x1F, 0x00, 0x00, 0x7C}, {255, 0, 0, 0}, {0, 0, 255, 0}},
        {PixelFormat::bits16, {0xF800, 0x07E0, 0x001F}, {0xE0, 0x07, 0x10, 0x00}, {0, 255, 0, 0}, {132, 0, 0, 0}},
        {PixelFormat::bits32, masks_888, {1, 2, 3, 99, 4, 5, 6, 99}, {1, 2, 3, 0}, {4, 5, 6, 0}},
        {PixelFormat::bits32, {0x000000FF, 0x0000FF00, 0x00FF0000}, {1, 2, 3, 0, 4, 5, 6, 0}, {3, 2, 1, 0}, {6, 5, 4, 0}},
    };
    for (const Case& c : cases) {
        TBitmap raster;
        raster.allocate(c.format, 2, 1);
        raster.set_colour_table(table);
        // Cases with empty masks, the indexed ones, keep whatever allocate set up.
        if (c.masks != BitMasks{})
            raster.set_bit_masks(c.masks);
        std::copy(c.row.begin(), c.row.end(), raster.row(0));
        raster.set_pixel_format(PixelFormat::bits24);
        EXPECT_EQ(raster.pixel_format(), PixelFormat::bits24);
        EXPECT_EQ(raster.pixel(0, 0), c.first) << bits_per_pixel(c.format);
        EXPECT_EQ(raster.pixel(1, 0), c.second) << bits_per_pixel(c.format);
    }
}

TEST(Bitmap, ACloneHasItsOwnPixelsAndEverythingElseAlike)
{
    TBitmap original;
    original.allocate(PixelFormat::bits8, 3, 2);
    original.set_colour_table({{1, 2, 3, 0}, {4, 5, 6, 0}});
    original.set_transparent(true);
    // Each row is filled with its own number as the index, so row 1 shows table entry 1, which is
    // 4, 5, 6.
    for (std::int32_t y = 0; y < 2; ++y)
        std::fill_n(original.row(y), original.stride(), static_cast<std::uint8_t>(y));
    TBitmap copy = original.clone();
    EXPECT_EQ(copy.width(), 3);
    EXPECT_EQ(copy.height(), 2);
    EXPECT_EQ(copy.pixel_format(), PixelFormat::bits8);
    EXPECT_EQ(copy.colour_table(), original.colour_table());
    EXPECT_TRUE(copy.transparent());
    EXPECT_EQ(copy.pixel(2, 1), (ColourEntry{4, 5, 6, 0}));
    copy.row(1)[2] = 0;
    EXPECT_EQ(copy.pixel(2, 1), (ColourEntry{1, 2, 3, 0}));
    EXPECT_EQ(original.pixel(2, 1), (ColourEntry{4, 5, 6, 0}));

    // A raster with a side but no pixels clones as such.
    TBitmap sideless;
    sideless.set_height(7);
    const TBitmap sideless_copy = sideless.clone();
    EXPECT_TRUE(sideless_copy.empty());
    EXPECT_EQ(sideless_copy.height(), 7);
}

TEST(Bitmap, RefusesSizesItCannotHold)
{
    TBitmap raster;
    EXPECT_THROW(raster.allocate(PixelFormat::bits24, TBitmap::max_side + 1, 1), Error);
    // Each side is within the limit here; it is the two together that are refused.
    EXPECT_THROW(raster.allocate(PixelFormat::bits32, TBitmap::max_side, TBitmap::max_side), Error);
    EXPECT_THROW(raster.set_size(-1, 5), Error);
    EXPECT_TRUE(raster.empty());
    // A height without a width is remembered though there are no pixels yet. Setting the width
    // then creates all seven rows in white, which the far corner (1, 6) shows.
    raster.set_height(7);
    EXPECT_TRUE(raster.empty());
    EXPECT_EQ(raster.height(), 7);
    raster.set_width(2);
    EXPECT_EQ(raster.pixel(1, 6), (ColourEntry{255, 255, 255, 0}));
}

}  // namespace
}  // namespace fv
