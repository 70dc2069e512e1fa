// The first frame as a raster, and the walking and dithering engines.
#include "gif/color_lookup.h"
#include "gif/dither.h"
#include "gif/gif_image.h"
#include "gif_bytes.h"

#include <gtest/gtest.h>

namespace fv {
namespace {

using test::Bytes;
using test::GifBuilder;

// ColourEntry lists blue first, then green, red and a fourth byte kept at zero. White and black
// read the same in either order, but table_colour below and the cube checks depend on it.
constexpr ColourEntry white{255, 255, 255, 0};
constexpr ColourEntry black{0, 0, 0, 0};

// The builder's table entry i is (i, 2 i, 3 i) as red, green, blue.
ColourEntry table_colour(int i)
{
    return {static_cast<std::uint8_t>(3 * i), static_cast<std::uint8_t>(2 * i), static_cast<std::uint8_t>(i), 0};
}

// Values run 0 to 6 and then start again, so each one has an entry in an 8-colour table. Because 7
// divides none of the row widths used here, neighbouring rows differ and a raster with swapped or
// shifted rows would not match.
Bytes ramp(int width, int height)
{
    Bytes pixels(static_cast<std::size_t>(width * height));
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i % 7);
    return pixels;
}

// The raster is reached through a pointer into image, which is destroyed on return, so the caller
// gets a clone. A null raster becomes an empty TBitmap, which lets tests check empty() instead of
// handling a pointer.
TBitmap render(const Bytes& file, bool palette_display = false)
{
    TGIFImage image(palette_display);
    image.LoadFromBytes(file);
    const TBitmap* raster = image.ImageRaster();
    return raster ? raster->clone() : TBitmap();
}

TEST(GifRender, FullScreenFrameIsItsOwnIndexedRaster)
{
    const Bytes pixels = ramp(5, 3);
    const TBitmap raster = render(test::simple_gif(5, 3, pixels, 8, 3));
    // The byte comparison below holds only with one byte per pixel, so a wrong format has to stop
    // the test here. The size check that follows likewise guards the reads of entries 6 and 8.
    ASSERT_EQ(raster.pixel_format(), PixelFormat::bits8);
    ASSERT_EQ(raster.colour_table().size(), 256u);
    EXPECT_EQ(raster.colour_table()[6], table_colour(6));
    // The file supplies 8 colours, entries 0 to 7. Entry 8 is the first one past them and must be
    // black.
    EXPECT_EQ(raster.colour_table()[8], black);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(raster.row(y)[x], pixels[static_cast<std::size_t>(y * 5 + x)]);
}

TEST(GifRender, FramePlacedOnTheScreen)
{
    struct Case {
        int screen_w, screen_h, left, top, width, height;
    };
    // The first frame lies wholly inside its screen. The second is 60 wide on a screen of 50, so
    // its right side is cut off while rows 40 to 49 stay white. The third starts at 15 and would
    // reach 25 on a screen of 20, so only its top left 5 by 5 pixels show.
    for (const Case& c : {Case{100, 80, 10, 20, 40, 30}, Case{50, 50, 0, 0, 60, 40}, Case{20, 20, 15, 15, 10, 10}}) {
        const Bytes pixels = ramp(c.width, c.height);
        const TBitmap raster = render(GifBuilder()
                                          .header(c.screen_w, c.screen_h, 0x82)
                                          .colours(8)
                                          .descriptor(c.left, c.top, c.width, c.height)
                                          .image_data(pixels, 3)
                                          .trailer()
                                          .bytes());
        ASSERT_EQ(raster.width(), c.screen_w);
        ASSERT_EQ(raster.height(), c.screen_h);
        for (int y = 0; y < c.screen_h; ++y) {
            for (int x = 0; x < c.screen_w; ++x) {
                // Screen coordinates are turned into frame coordinates. With left 10, screen
                // column 12 is frame column 2, and column 9 gives -1, which is outside and expects
                // white.
                const int fx = x - c.left, fy = y - c.top;
                const bool inside = fx >= 0 && fy >= 0 && fx < c.width && fy < c.height;
                const ColourEntry expected =
                    inside ? table_colour(pixels[static_cast<std::size_t>(fy * c.width + fx)]) : white;
                ASSERT_EQ(raster.pixel(x, y), expected) << x << "," << y;
            }
        }
    }
}

// The frame is as large as its screen but placed at (5, 5). If the offset were applied, pixel (0,
// 0) would be uncovered screen; instead it holds the frame's first index.
TEST(GifRender, FullSizeFrameWithOffsetIgnoresTheOffset)
{
    const Bytes pixels = ramp(10, 8);
    const TBitmap raster =
        render(GifBuilder().header(10, 8, 0x82).colours(8).descriptor(5, 5, 10, 8).image_data(pixels, 3).trailer().bytes());
    ASSERT_EQ(raster.pixel_format(), PixelFormat::bits8);
    EXPECT_EQ(raster.row(0)[0], pixels[0]);
}

TEST(GifRender, ColoursAndEdgeCases)
{
    // A local table of 4 entries and a pixel of index 9: black. No global table.
    const TBitmap black_pixel =
        render(GifBuilder().header(3, 1).descriptor(0, 0, 3, 1, 0x81).colours(4).image_data({1, 9, 3}, 4).trailer().bytes());
    EXPECT_EQ(black_pixel.pixel(0, 0), table_colour(1));
    EXPECT_EQ(black_pixel.pixel(1, 0), black);


    // Neither a frame nor any colour table.
    EXPECT_TRUE(render(GifBuilder().header(4, 4, 0x81).colours(4).trailer().bytes()).empty());
    // Loading succeeds without a colour table; the failure comes only when the raster is asked
    // for. It is checked for a frame that fills its screen and for one that covers half of it.
    TGIFImage image;
    image.LoadFromBytes(GifBuilder().header(2, 1).descriptor(0, 0, 2, 1).image_data({0, 1}).trailer().bytes());
    EXPECT_EQ(test::failure_of([&] { image.ImageRaster(); }), make_error_code(GifFailure::no_color_table));
    TGIFImage smaller;
    smaller.LoadFromBytes(GifBuilder().header(4, 1).descriptor(0, 0, 2, 1).image_data({0, 1}).trailer().bytes());
    EXPECT_EQ(test::failure_of([&] { smaller.ImageRaster(); }), make_error_code(GifFailure::no_color_table));

    // A zero screen and a zero frame: an empty raster.
    EXPECT_TRUE(render(GifBuilder().header(0, 0, 0x81).colours(4).descriptor(0, 0, 0, 0).image_data({}).trailer().bytes()).empty());
}

TEST(GifRender, TransparentPixelsShowTheWhiteScreen)
{
    // Index 0 holds black; the flag makes it transparent, on a frame that
    // fills its screen and on one that does not, in both modes.
    for (const int packed : {0, 1}) {
        for (const bool palette_display : {false, true}) {
            // The frame is 2 wide, so side 2 is the filled screen and side 4 the partly covered
            // one.
            for (const int side : {2, 4}) {
                const TBitmap raster = render(
                    GifBuilder().header(side, 1, 0x81).colours(4).graphic_control(packed, 0).descriptor(0, 0, 2, 1).image_data({0, 3}).trailer().bytes(),
                    palette_display);
                const ColourEntry shown = raster.pixel(0, 0);
                EXPECT_EQ(shown, packed == 1 ? white : black) << packed << palette_display << side;
            }
        }
    }
    // A transparent index past the colour table.
    const TBitmap past = render(
        GifBuilder().header(2, 1, 0x80).colours(2).graphic_control(1, 9).descriptor(0, 0, 2, 1).image_data({9, 1}, 4).trailer().bytes());
    // Index 9 has no entry in a table of 2 and would otherwise come out black, so transparency has
    // to be decided before the table is consulted.
    EXPECT_EQ(past.pixel(0, 0), white);
    EXPECT_EQ(past.pixel(1, 0), table_colour(1));
}

TEST(GifRender, TransparencyMaskMarksTheTransparentIndex)
{
    TGIFImage image;
    image.LoadFromBytes(GifBuilder()
                            .header(10, 2, 0x81)
                            .colours(4)
                            .graphic_control(1, 3)
                            .descriptor(0, 0, 10, 2)
                            .image_data({3, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
                            .trailer()
                            .bytes());
    ASSERT_NE(image.frame(0).FrameRaster(), nullptr);
    const TransparencyMask* mask = image.frame(0).mask();
    ASSERT_NE(mask, nullptr);
    // Ten pixels at one bit each need two bytes, and rows are not padded any further.
    EXPECT_EQ(mask->row_bytes, 2u);
    EXPECT_TRUE(mask->transparent(0, 0));
    EXPECT_TRUE(mask->transparent(9, 0));
    EXPECT_FALSE(mask->transparent(1, 0));
    // The leftmost pixel is the highest bit. Column 0 gives 0x80 in the first byte; column 9 is
    // the second bit of the second byte, 0x40. The second row has no transparent pixel.
    EXPECT_EQ(mask->bits, (Bytes{0x80, 0x40, 0, 0}));
}

TEST(GifRender, WebPaletteModeDithersOntoTheCube)
{
    // Transparent pixels are dithered as white, whatever their entry holds:
    // the error of (10, 20, 30) keeps the one after it white.
    for (const int colour : {0, 255}) {
        GifBuilder b;
        b.header(3, 1, 0x80).raw({10, 20, 30, colour, colour, colour}).graphic_control(1, 1).descriptor(0, 0, 3, 1);
        const TBitmap raster = render(b.image_data({1, 0, 1}, 2).trailer().bytes(), true);
        ASSERT_EQ(raster.pixel_format(), PixelFormat::bits8);
        // White is index 215, the last of the 6 by 6 by 6 cube. The dark pixel goes to 0 and
        // leaves a positive error, which cannot push white beyond 255. Had entry 1 been used with
        // colour 0, the outer pixels would not be white.
        EXPECT_EQ(Bytes(raster.row(0), raster.row(0) + 3), (Bytes{215, 0, 215}));
        EXPECT_EQ(raster.colour_table()[5], (ColourEntry{255, 0, 0, 0}));
    }
    // Colours on the cube keep their own index.
    const TBitmap exact = render(GifBuilder().header(2, 1, 0x80).raw({255, 0, 0, 0, 51, 102}).descriptor(0, 0, 2, 1).image_data({0, 1}).trailer().bytes(), true);
    // A cube index is 36 r + 6 g + b with levels in steps of 51. Red 255 is level 5, giving 180;
    // (0, 51, 102) gives 6 + 2 = 8.
    EXPECT_EQ(exact.row(0)[0], 180);
    EXPECT_EQ(exact.row(0)[1], 8);
}

// Rows are walked left to right and right to left in turn. The callback makes one engine call per
// pixel, SkipPixel here and Dither in the tests below.
TEST(Dithering, WalkingOrderAlternates)
{
    const TNetscapeColorLookup lookup;
    TDitherEngine<TNetscapeColorLookup> engine(3, lookup);
    std::vector<int> columns;
    walk_pixels(engine, 3, [&](auto& e, int, int x) {
        columns.push_back(x);
        e.SkipPixel();
    });
    EXPECT_EQ(columns, (std::vector<int>{0, 1, 2, 2, 1, 0, 0, 1, 2}));
}

TEST(Dithering, FloydSteinbergOnGray)
{
    const TNetscapeColorLookup lookup;
    TFloydSteinbergDitherer<TNetscapeColorLookup> ditherer(4, lookup);
    std::vector<std::vector<int>> rows(3, std::vector<int>(4));
    walk_pixels(ditherer, 3, [&](auto& d, int y, int x) {
        std::uint8_t r = 128, g = 128, b = 128;
        rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = d.Dither(r, g, b);
    });
    // Levels are rounded down, so 128 becomes 102, index 86, with error 26. The next pixel gets
    // (182 + 8) / 16 = 11 and is still below 153, as is the rest of the first row. Errors from
    // above then lift some later pixels to 153, index 129. The second row is filled from its right
    // end.
    EXPECT_EQ(rows, (std::vector<std::vector<int>>{{86, 86, 86, 86}, {86, 129, 129, 86}, {86, 129, 86, 129}}));

    // Cube colours carry no error.
    TFloydSteinbergDitherer<TNetscapeColorLookup> exact(5, lookup);
    // Every component is a multiple of 51, so both rows must give the same indices, although the
    // second is walked backwards.
    walk_pixels(exact, 2, [&](auto& d, int, int x) {
        std::uint8_t r = static_cast<std::uint8_t>(51 * x), g = 102, b = 255;
        EXPECT_EQ(d.Dither(r, g, b), 36 * x + 12 + 5);
    });

    // A clamped component: the error is taken from the clamped value.
    TFloydSteinbergDitherer<TNetscapeColorLookup> clamped(2, lookup);
    std::vector<int> indices;
    walk_pixels(clamped, 1, [&](auto& d, int, int) {
        std::uint8_t r = 250, g = 250, b = 250;
        indices.push_back(d.Dither(r, g, b));
    });
    // 250 maps to 204 (error 46); the next gets (322 + 8) / 16 = 20 more, clamped to 255.
    EXPECT_EQ(indices, (std::vector<int>{172, 215}));
}

}  // namespace
}  // namespace fv
