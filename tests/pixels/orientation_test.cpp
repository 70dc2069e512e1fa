#include "pixels/orientation.h"

#include <gtest/gtest.h>

#include <string>

namespace fv {
namespace {

// A raster whose pixels are letters in the blue byte, rows given top down.
TBitmap letters(const std::vector<std::string>& rows)
{
    TBitmap raster;
    raster.allocate(PixelFormat::bits24, static_cast<std::int32_t>(rows[0].size()), static_cast<std::int32_t>(rows.size()));
    for (std::int32_t y = 0; y < raster.height(); ++y)
        for (std::int32_t x = 0; x < raster.width(); ++x) {
            std::uint8_t* p = raster.row(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);
            p[1] = p[2] = 0;
        }
    return raster;
}

std::vector<std::string> rows_of(const TBitmap& raster)
{
    std::vector<std::string> rows;
    for (std::int32_t y = 0; y < raster.height(); ++y) {
        std::string row;
        for (std::int32_t x = 0; x < raster.width(); ++x)
            row += static_cast<char>(raster.pixel(x, y).blue);
        rows.push_back(row);
    }
    return rows;
}

TEST(Orientation, EachOfTheEightShowsThePictureAsAViewerWould)
{
    // Stored "abc/def"; what a viewer shows for each tag.
    const std::vector<std::vector<std::string>> shown = {
        {"abc", "def"},             // 1
        {"cba", "fed"},             // 2 mirrored left to right
        {"fed", "cba"},             // 3 turned half
        {"def", "abc"},             // 4 mirrored top to bottom
        {"ad", "be", "cf"},         // 5 mirrored along the main diagonal
        {"da", "eb", "fc"},         // 6 turned a quarter clockwise
        {"fc", "eb", "da"},         // 7 mirrored along the other diagonal
        {"cf", "be", "ad"},         // 8 turned a quarter anticlockwise
    };
    const TBitmap stored = letters({"abc", "def"});
    for (int orientation = 1; orientation <= 8; ++orientation) {
        EXPECT_EQ(rows_of(upright(stored, orientation)), shown[static_cast<std::size_t>(orientation - 1)]) << orientation;
        EXPECT_EQ(swaps_sides(orientation), orientation >= 5);
    }
    EXPECT_EQ(rows_of(upright(stored, 0)), shown[0]);
    EXPECT_EQ(rows_of(upright(stored, 9)), shown[0]);
}

TEST(Orientation, TurnsUndoEachOtherAcrossTiles)
{
    // Larger than a tile and of odd sides, so every edge case of the tiling shows.
    TBitmap raster;
    raster.allocate(PixelFormat::bits24, 131, 70);
    for (std::int32_t y = 0; y < raster.height(); ++y)
        for (std::int32_t x = 0; x < raster.width() * 3; ++x)
            raster.row(y)[x] = static_cast<std::uint8_t>(x * 31 + y * 7);
    const auto same = [](const TBitmap& a, const TBitmap& b) {
        if (a.width() != b.width() || a.height() != b.height())
            return false;
        for (std::int32_t y = 0; y < a.height(); ++y)
            if (!std::equal(a.row(y), a.row(y) + 3 * a.width(), b.row(y)))
                return false;
        return true;
    };
    EXPECT_TRUE(same(upright(upright(raster, 6), 8), raster));
    EXPECT_TRUE(same(upright(upright(raster, 3), 3), raster));
    EXPECT_TRUE(same(upright(upright(raster, 5), 5), raster));
    EXPECT_TRUE(same(upright(upright(raster, 7), 7), raster));
    EXPECT_TRUE(same(upright(upright(upright(upright(raster, 6), 6), 6), 6), raster));
    EXPECT_TRUE(same(upright(upright(raster, 6), 6), upright(raster, 3)));

    // Palette rasters keep their palette.
    TBitmap indexed;
    indexed.allocate(PixelFormat::bits8, 3, 2);
    indexed.set_colour_table({{1, 2, 3, 0}, {4, 5, 6, 0}});
    EXPECT_EQ(upright(indexed, 6).colour_table(), indexed.colour_table());
    EXPECT_EQ(upright(indexed, 6).pixel_format(), PixelFormat::bits8);
}

}  // namespace
}  // namespace fv
