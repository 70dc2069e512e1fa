/*
 * Checks area-averaged scaling of pictures, both in one call through halftone_stretch and row by
 * row through RowStretch. The sources are seeded noise, flat colours or pixels computed from their
 * position, and the results are held against means worked out here or against another stretch of
 * the same source. A RowStretch is built for a source size and a target, optionally with the place
 * of that target in a larger whole. It is then fed the source rows from top to bottom, and the
 * target is read after the last one.
 */
#include "pixels/halftone_stretch.h"

#include "platform/errors.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace fv {
namespace {

// Noise makes a misplaced or wrongly weighted pixel show in the result. The seed fixes the
// picture, as std::mt19937 yields the same sequence everywhere, so a failure can be repeated.
// Bytes of a row beyond width * 3 are not set here, and row comparisons stop before them.
TBitmap random_raster(std::int32_t width, std::int32_t height, unsigned seed)
{
    TBitmap raster;
    raster.allocate(PixelFormat::bits24, width, height);
    std::mt19937 random(seed);
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = raster.row(y);
        for (std::int32_t i = 0; i < width * 3; ++i)
            row[i] = static_cast<std::uint8_t>(random());
    }
    return raster;
}

TBitmap stretched(const TBitmap& source, std::int32_t width, std::int32_t height)
{
    TBitmap target;
    target.allocate(PixelFormat::bits24, width, height);
    halftone_stretch(source, target);
    return target;
}

// Area averaging worked out in floating point, pixel by pixel.
double reference_sample(const TBitmap& source, std::int32_t width, std::int32_t height, std::int32_t tx,
                        std::int32_t ty, int channel)
{
    // Source pixels per target pixel, below 1 when enlarging. From 7 to 3 columns sx is 2.333, and
    // target column 1 covers 2.333 to 4.667: source columns 2, 3 and 4 with the weights 0.667, 1
    // and 0.667.
    const double sx = static_cast<double>(source.width()) / width;
    const double sy = static_cast<double>(source.height()) / height;
    double sum = 0;
    // Starts at the source row holding the upper edge. The check against the height matters for
    // the last target row, where rounding can put (ty + 1) * sy slightly beyond the source.
    for (std::int32_t y = static_cast<std::int32_t>(ty * sy); y < source.height() && y < (ty + 1) * sy; ++y) {
        const double wy = std::min<double>(y + 1, (ty + 1) * sy) - std::max<double>(y, ty * sy);
        for (std::int32_t x = static_cast<std::int32_t>(tx * sx); x < source.width() && x < (tx + 1) * sx; ++x) {
            const double wx = std::min<double>(x + 1, (tx + 1) * sx) - std::max<double>(x, tx * sx);
            sum += wx * wy * source.row(y)[3 * x + channel];
        }
    }
    return sum / (sx * sy);
}

TEST(HalftoneStretch, WholeRatiosGiveTheRoundedMeanOfEachBlock)
{
    for (const int factor : {2, 3, 4}) {
        const TBitmap source = random_raster(6 * factor, 4 * factor, 7u + static_cast<unsigned>(factor));
        const TBitmap target = stretched(source, 6, 4);
        for (std::int32_t ty = 0; ty < 4; ++ty) {
            for (std::int32_t tx = 0; tx < 6; ++tx) {
                for (int c = 0; c < 3; ++c) {
                    int sum = 0;
                    for (int dy = 0; dy < factor; ++dy)
                        for (int dx = 0; dx < factor; ++dx)
                            sum += source.row(ty * factor + dy)[3 * (tx * factor + dx) + c];
                    // Adding half the divisor before the integer division rounds to nearest,
                    // halves up: for a block of 4, a sum of 10 gives 12 / 4 = 3. For a block of 9
                    // the half is 4, so 13 gives 1 and 14 gives 2.
                    const int block = factor * factor;
                    ASSERT_EQ(target.row(ty)[3 * tx + c], (sum + block / 2) / block)
                        << "factor " << factor << " at " << tx << "," << ty;
                }
            }
        }
    }
}

// Whole blocks of every shape, among them the halving of photographs, a
// block of an odd count, blocks of one row or one column, white blocks
// whose sums are the largest, and parts of the whole at an edge or inside:
// the rounded mean, worked out in integers, with the rows fed one by one
// where the stretch hands them out.
TEST(RowStretch, WholeBlocksGiveTheirRoundedMean)
{
    // The last four numbers place the target within the whole scaled picture, in target pixels.
    // The source is made for that whole: a 4 x 3 part of 9 x 7 with 2 x 2 blocks still reads a
    // source of 18 x 14.
    struct Case {
        std::int32_t block_width, block_height, whole_width, whole_height, left, top, width, height;
        bool white;
    };
    // The white blocks reach sums of different size: 16 x 16 pixels give 65280 a channel, which
    // fits 16 bits. A row of 257 already gives 65535, the largest 16-bit number, and three such
    // rows go beyond it.
    for (const Case c : {Case{2, 2, 7, 5, 0, 0, 7, 5, false}, Case{2, 2, 3, 2, 0, 0, 3, 2, true},
                         Case{3, 5, 4, 3, 0, 0, 4, 3, false}, Case{1, 4, 5, 3, 0, 0, 5, 3, false},
                         Case{6, 1, 3, 4, 0, 0, 3, 4, false}, Case{16, 16, 2, 2, 0, 0, 2, 2, true},
                         Case{257, 3, 2, 1, 0, 0, 2, 1, true}, Case{3, 257, 1, 2, 0, 0, 1, 2, false},
                         Case{2, 3, 6, 2, 0, 0, 6, 2, false}, Case{2, 2, 9, 7, 3, 2, 4, 3, false},
                         Case{3, 2, 9, 7, 8, 6, 1, 1, false}, Case{2, 2, 9, 7, 0, 0, 5, 7, false}}) {
        SCOPED_TRACE(testing::Message() << c.block_width << " x " << c.block_height << " blocks, " << c.width
                                        << " x " << c.height << " at " << c.left << ", " << c.top);
        TBitmap source = random_raster(c.whole_width * c.block_width, c.whole_height * c.block_height, 11);
        if (c.white) {
            for (std::int32_t y = 0; y < source.height(); ++y)
                std::memset(source.row(y), 255, static_cast<std::size_t>(source.width()) * 3);
        }
        TBitmap target;
        target.allocate(PixelFormat::bits24, c.width, c.height);
        {
            RowStretch stretch(source.width(), source.height(), target, {c.whole_width, c.whole_height, c.left, c.top});
            for (std::int32_t y = 0; y < source.height(); ++y) {
                // The stretch lends the buffer for a row; it is filled completely and handed back
                // through add_row before the next is asked for.
                std::uint8_t* row = stretch.next_row();
                std::memcpy(row, source.row(y), static_cast<std::size_t>(source.width()) * 3);
                stretch.add_row(row);
            }
        }
        const int block = c.block_width * c.block_height;
        for (std::int32_t ty = 0; ty < c.height; ++ty) {
            for (std::int32_t tx = 0; tx < c.width; ++tx) {
                for (int ch = 0; ch < 3; ++ch) {
                    // A block starts at the pixel's position in the whole times the block size.
                    // With 2 x 2 blocks and a part at 3, 2, the first target pixel averages source
                    // columns 6 and 7 of rows 4 and 5.
                    int sum = 0;
                    for (int dy = 0; dy < c.block_height; ++dy)
                        for (int dx = 0; dx < c.block_width; ++dx)
                            sum += source.row((c.top + ty) * c.block_height + dy)
                                       [3 * ((c.left + tx) * c.block_width + dx) + ch];
                    ASSERT_EQ(target.row(ty)[3 * tx + ch], (sum + block / 2) / block) << tx << "," << ty;
                }
            }
        }
    }
}

TEST(HalftoneStretch, AnyRatioMatchesAreaAveraging)
{
    struct Case {
        // The step thins out the comparison: 37 checks 28 x 28 pixels of the largest case instead
        // of a million. As 27 * 37 = 999, the last row and column are still among them.
        std::int32_t sw, sh, tw, th, step;
    };
    // The last case has coprime sides whose weights need the wide division.
    for (const Case c : {Case{7, 5, 3, 2, 1}, Case{10, 10, 7, 3, 1}, Case{101, 37, 99, 36, 1}, Case{5, 3, 8, 7, 1},
                         Case{3, 9, 4, 2, 1}, Case{1, 1, 5, 4, 1}, Case{3001, 2999, 1000, 1000, 37}}) {
        const TBitmap source = random_raster(c.sw, c.sh, 99);
        const TBitmap target = stretched(source, c.tw, c.th);
        // A mean rounded to the nearest whole number is at most 0.5 from the exact one; the
        // further 0.0001 allows for the error of the floating-point reference.
        for (std::int32_t ty = 0; ty < c.th; ty += c.step)
            for (std::int32_t tx = 0; tx < c.tw; tx += c.step)
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_NEAR(target.row(ty)[3 * tx + ch], reference_sample(source, c.tw, c.th, tx, ty, ch), 0.5001)
                        << c.sw << "x" << c.sh << " -> " << c.tw << "x" << c.th << " at " << tx << "," << ty;
    }
}

TEST(HalftoneStretch, EnlargingSpreadsSourcePixelsOverBlocks)
{
    TBitmap source;
    source.allocate(PixelFormat::bits24, 2, 1);
    const std::uint8_t pixels[] = {0, 0, 0, 200, 100, 50};
    std::memcpy(source.row(0), pixels, sizeof pixels);

    // Enlarging averages areas too and does not blend neighbours: at double size, target column 1
    // covers source 0.5 to 1 and column 2 covers 1 to 1.5, so the edge stays sharp.
    const TBitmap doubled = stretched(source, 4, 2);
    for (std::int32_t y = 0; y < 2; ++y) {
        EXPECT_EQ(doubled.pixel(1, y), (ColourEntry{0, 0, 0, 0}));
        EXPECT_EQ(doubled.pixel(2, y), (ColourEntry{200, 100, 50, 0}));
    }
    // Three target pixels over two source pixels: the middle one straddles both.
    const TBitmap three = stretched(source, 3, 1);
    EXPECT_EQ(three.pixel(0, 0), (ColourEntry{0, 0, 0, 0}));
    EXPECT_EQ(three.pixel(1, 0), (ColourEntry{100, 50, 25, 0}));
    EXPECT_EQ(three.pixel(2, 0), (ColourEntry{200, 100, 50, 0}));
}

TEST(HalftoneStretch, EverySourceFormatIsReadAsColour)
{
    const TBitmap colour = random_raster(8, 6, 3);
    // Formats that hold these colours exactly scale to the same result.
    const TBitmap expected = stretched(colour, 3, 2);
    const TBitmap as32 = colour.in_format(PixelFormat::bits32);
    EXPECT_EQ(stretched(as32, 3, 2).pixel(1, 1), expected.pixel(1, 1));

    TBitmap indexed;
    indexed.allocate(PixelFormat::bits8, 4, 2);
    indexed.set_colour_table({{0, 0, 0, 0}, {255, 255, 255, 0}});
    // Black and white columns alternate, so a 2 x 2 block holds two of each: (510 + 2) / 4 = 128.
    // The indices must go through the colour table before averaging, as a mean of indices is no
    // colour.
    for (std::int32_t y = 0; y < 2; ++y)
        for (std::int32_t x = 0; x < 4; ++x)
            indexed.row(y)[x] = static_cast<std::uint8_t>(x % 2);
    EXPECT_EQ(stretched(indexed, 2, 1).pixel(0, 0), (ColourEntry{128, 128, 128, 0}));

    TBitmap packed;
    packed.allocate(PixelFormat::bits16, 2, 1);
    packed.set_bit_masks({0xF800, 0x07E0, 0x001F});  // 5-6-5
    // Two little-endian 16-bit pixels, 0xF800 and 0x07E0: full red, then full green. Both widen to
    // 255 and are averaged with a 0, so 127.5 rounds to 128; blue, the first sample of the result,
    // stays 0.
    const std::uint8_t red_and_green[] = {0x00, 0xF8, 0xE0, 0x07};
    std::memcpy(packed.row(0), red_and_green, sizeof red_and_green);
    EXPECT_EQ(stretched(packed, 1, 1).pixel(0, 0), (ColourEntry{0, 128, 128, 0}));
}

TEST(HalftoneStretch, SameSizeCopiesAndEmptySourceGivesWhite)
{
    const TBitmap source = random_raster(5, 4, 11);
    const TBitmap copy = stretched(source, 5, 4);
    for (std::int32_t y = 0; y < 4; ++y)
        EXPECT_EQ(std::memcmp(copy.row(y), source.row(y), 15), 0);

    // A default-constructed bitmap has no pixels to average.
    const TBitmap white = stretched(TBitmap(), 2, 2);
    EXPECT_EQ(white.pixel(1, 1), (ColourEntry{255, 255, 255, 0}));
}

TEST(HalftoneStretch, LargeShrinkKeepsAFlatColourExact)
{
    // Neither pair of sides, 4001 and 1999 or 3001 and 1333, shares a divisor, so exact
    // whole-number weights under one target pixel add up to 4001 * 3001 = 12007001. Times 255 that
    // is 3061785255, beyond a signed 32-bit number but within an unsigned one.
    TBitmap source;
    source.allocate(PixelFormat::bits24, 4001, 3001);
    for (std::int32_t y = 0; y < source.height(); ++y)
        for (std::int32_t x = 0; x < source.width(); ++x) {
            std::uint8_t* p = source.row(y) + 3 * x;
            p[0] = 255, p[1] = 1, p[2] = 77;
        }
    const TBitmap target = stretched(source, 1999, 1333);
    EXPECT_EQ(target.pixel(0, 0), (ColourEntry{255, 1, 77, 0}));
    EXPECT_EQ(target.pixel(1998, 1332), (ColourEntry{255, 1, 77, 0}));
    EXPECT_EQ(target.pixel(1000, 700), (ColourEntry{255, 1, 77, 0}));
}

}  // namespace
}  // namespace fv

namespace fv {
namespace {

TEST(RowStretch, RowsWrittenInPlaceGiveTheWholeStretch)
{
    const TBitmap source = random_raster(37, 23, 5);
    for (const auto& [width, height] : {std::pair{18, 11}, std::pair{5, 3}, std::pair{37, 23}, std::pair{80, 61},
                                        std::pair{1, 1}, std::pair{37, 1}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        TBitmap target;
        target.allocate(PixelFormat::bits24, width, height);
        {
            // Without a part, the target stands for the whole scaled picture, so the result must
            // equal that of halftone_stretch byte for byte.
            RowStretch stretch(source.width(), source.height(), target);
            for (std::int32_t y = 0; y < source.height(); ++y) {
                std::uint8_t* row = stretch.next_row();
                std::memcpy(row, source.row(y), static_cast<std::size_t>(source.width()) * 3);
                stretch.add_row(row);
            }
        }
        const TBitmap whole = stretched(source, width, height);
        for (std::int32_t y = 0; y < height; ++y)
            ASSERT_EQ(std::memcmp(target.row(y), whole.row(y), static_cast<std::size_t>(width) * 3), 0) << y;
    }
}

// A picture of four samples a pixel, the alpha last, made up by pixel(x, y, sample).
using SampleOf = std::uint8_t (*)(std::int32_t x, std::int32_t y, int sample);

// The stretch of such a picture fed row by row onto a 32-bit target.
TBitmap stretched_with_alpha(SampleOf pixel, std::int32_t source_width, std::int32_t source_height,
                             std::int32_t width, std::int32_t height)
{
    TBitmap target;
    target.allocate(PixelFormat::bits32, width, height);
    // With a 32-bit target the stretch takes four samples a pixel, so the rows it hands out hold 4
    // * source_width bytes.
    RowStretch stretch(source_width, source_height, target);
    for (std::int32_t y = 0; y < source_height; ++y) {
        std::uint8_t* row = stretch.next_row();
        for (std::int32_t x = 0; x < source_width; ++x)
            for (int c = 0; c < 4; ++c)
                row[4 * x + c] = pixel(x, y, c);
        stretch.add_row(row);
    }
    return target;
}

// The mean alpha over a target pixel's area, and the mean of each colour
// weighted by its alpha there (-1 where no alpha), in floating point: alpha last.
std::array<double, 4> reference_with_alpha(SampleOf pixel, std::int32_t source_width, std::int32_t source_height,
                                           std::int32_t width, std::int32_t height, std::int32_t tx, std::int32_t ty)
{
    const double sx = static_cast<double>(source_width) / width;
    const double sy = static_cast<double>(source_height) / height;
    std::array<double, 4> sums{};
    for (std::int32_t y = static_cast<std::int32_t>(ty * sy); y < source_height && y < (ty + 1) * sy; ++y) {
        const double wy = std::min<double>(y + 1, (ty + 1) * sy) - std::max<double>(y, ty * sy);
        for (std::int32_t x = static_cast<std::int32_t>(tx * sx); x < source_width && x < (tx + 1) * sx; ++x) {
            // Area times alpha is how much of a pixel shows. Over equal areas, colour 10 at alpha
            // 3 and colour 50 at alpha 1 give (30 + 50) / 4 = 20, where a plain mean would say 30.
            const double shown = (std::min<double>(x + 1, (tx + 1) * sx) - std::max<double>(x, tx * sx)) * wy *
                                 pixel(x, y, 3);
            for (int c = 0; c < 3; ++c)
                sums[static_cast<std::size_t>(c)] += shown * pixel(x, y, c);
            sums[3] += shown;
        }
    }
    std::array<double, 4> mean{};
    for (std::size_t c = 0; c < 3; ++c)
        mean[c] = sums[3] == 0 ? -1 : sums[c] / sums[3];  // any colour where none shows
    // Alpha is divided by the area, not by the sum of weights: alphas 3 and 1 over equal areas
    // give 2.
    mean[3] = sums[3] / (sx * sy);
    return mean;
}

// Computes a sample from its position, so even a picture of 4999 x 3001 need not be stored, and
// the reference can ask for the same pixel again. The unsigned factors make the arithmetic
// unsigned, where overflow wraps instead of being undefined.
std::uint8_t scrambled(std::int32_t x, std::int32_t y, int c)
{
    return static_cast<std::uint8_t>((x * 2654435761u + y * 40503u + static_cast<unsigned>(c) * 977u) >> 7);
}

// Sparse, mostly nearly transparent pixels: the colours of a soft shadow.
std::uint8_t faint(std::int32_t x, std::int32_t y, int c)
{
    // Alpha stays between 0 and 3: it is 0 at 0, 0 and 3 at 1, 0. Storing colours multiplied by so
    // small an alpha in 8 bits would ruin them: 201 at alpha 1 becomes 0.79, rounds to 1 and comes
    // back as 255.
    if (c == 3)
        return static_cast<std::uint8_t>((x + 2 * y) % 5 == 0 ? 0 : (x * 3 + y) % 4);
    return scrambled(x, y, c);
}

TEST(RowStretch, ColoursWithAlphaAreWeightedByHowMuchOfThemShows)
{
    struct Case {
        SampleOf pixel;
        std::int32_t source_width, source_height, width, height;
    };
    // The last is beyond the narrow sums: its weights pass 2^23.
    for (const Case c : {Case{scrambled, 37, 23, 18, 11}, Case{scrambled, 37, 23, 80, 61},
                         Case{faint, 40, 30, 7, 5}, Case{faint, 40, 30, 40, 30}, Case{scrambled, 4999, 3001, 2, 1}}) {
        SCOPED_TRACE(testing::Message() << c.source_width << " x " << c.source_height << " -> " << c.width << " x "
                                        << c.height);
        const TBitmap target = stretched_with_alpha(c.pixel, c.source_width, c.source_height, c.width, c.height);
        for (std::int32_t ty = 0; ty < c.height; ++ty) {
            for (std::int32_t tx = 0; tx < c.width; ++tx) {
                const auto expected =
                    reference_with_alpha(c.pixel, c.source_width, c.source_height, c.width, c.height, tx, ty);
                for (std::size_t k = 0; k < 4; ++k) {
                    // A negative expectation marks a colour under zero alpha, which may come out
                    // as anything. The alpha sample itself is then 0, not negative, and is still
                    // compared.
                    if (expected[k] >= 0) {
                        ASSERT_NEAR(target.row(ty)[4 * tx + static_cast<std::int32_t>(k)], expected[k], 0.5 + 1e-6)
                            << tx << ", " << ty << " sample " << k;
                    }
                }
            }
        }
    }
}

// 255 times the weights under one target row no longer fits 32 bits; the
// rows are fed one by one, so no such raster is needed. Target heights prime
// to the source height keep those weights at 20 million while only a few
// hundred thousand rows are held at a time.
TEST(RowStretch, TallSourcesAreSummedWithoutOverflow)
{
    // 255 * 20000000 is 5.1 billion, above the 4294967295 that 32 bits hold. Neither 101 nor 99
    // shares a divisor with this height, so no common factor makes the weights smaller.
    constexpr std::int32_t source_height = 20'000'000;
    // Nine bytes serve both as a source row of up to three pixels and as the expected target row
    // of up to two.
    const std::vector<std::uint8_t> white(9, 255);
    struct Case {
        std::int32_t source_width, width, height;
    };
    for (const Case c : {Case{1, 1, 101}, Case{3, 2, 99}}) {
        SCOPED_TRACE(testing::Message() << c.source_width << " -> " << c.width << " x " << c.height);
        TBitmap target;
        target.allocate(PixelFormat::bits24, c.width, c.height);
        {
            RowStretch stretch(c.source_width, source_height, target);
            // These rows come from the caller's own memory: add_row does not need a buffer from
            // next_row.
            for (std::int32_t y = 0; y < source_height; ++y)
                stretch.add_row(white.data());
        }
        for (std::int32_t y = 0; y < c.height; ++y)
            EXPECT_EQ(std::memcmp(target.row(y), white.data(), static_cast<std::size_t>(c.width) * 3), 0) << y;
    }
}

// A part of the whole scaled picture, made alone, is that part of the whole
// byte for byte: shrinking, enlarging, both at once, the same size, with
// alpha, and an edge or a corner.
TEST(RowStretch, APartIsThatPartOfTheWholeStretch)
{
    struct Case {
        int channels;
        std::int32_t whole_width, whole_height, left, top, width, height;
    };
    const Case cases[] = {
        {3, 18, 11, 4, 3, 9, 5},   {3, 80, 61, 30, 0, 20, 61}, {3, 120, 9, 0, 2, 7, 7},
        {3, 37, 23, 5, 6, 10, 12}, {3, 37, 23, 0, 0, 37, 23},  {3, 5, 3, 4, 2, 1, 1},
        {4, 18, 11, 4, 3, 9, 5},   {4, 80, 61, 79, 60, 1, 1},  {4, 37, 23, 5, 6, 10, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " samples, " << c.width << " x " << c.height << " at "
                                        << c.left << ", " << c.top << " of " << c.whole_width << " x "
                                        << c.whole_height);
        // For four samples the 24-bit noise is read as plain bytes: 50 pixels of 3 bytes are 150,
        // enough for the 148 that 37 pixels of 4 need.
        const TBitmap source = random_raster(c.channels == 4 ? 50 : 37, 23, 9);  // rows of 37 pixels either way
        const PixelFormat format = c.channels == 4 ? PixelFormat::bits32 : PixelFormat::bits24;
        const auto fed = [&](TBitmap& target, const StretchPart& part) {
            RowStretch stretch(37, 23, target, part);
            for (std::int32_t y = 0; y < source.height(); ++y) {
                std::uint8_t* row = stretch.next_row();
                std::memcpy(row, source.row(y), static_cast<std::size_t>(37) * static_cast<std::size_t>(c.channels));
                stretch.add_row(row);
            }
        };
        TBitmap whole, part;
        whole.allocate(format, c.whole_width, c.whole_height);
        part.allocate(format, c.width, c.height);
        fed(whole, {c.whole_width, c.whole_height, 0, 0});
        // The part lies on the grid of the whole: 37 columns scaled to 18 put target column 4 at 4
        // * 37 / 18 = 8.22 in the source. Its edge weights would differ if the ratio came from the
        // part's own size.
        fed(part, {c.whole_width, c.whole_height, c.left, c.top});
        const std::size_t bytes = static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.channels);
        for (std::int32_t y = 0; y < c.height; ++y)
            ASSERT_EQ(std::memcmp(part.row(y), whole.row(c.top + y) + static_cast<std::size_t>(c.left) * c.channels,
                                  bytes),
                      0)
                << "row " << y;
    }
}

// A part of a whole far larger than any raster takes only its own memory:
// here the middle of a one-pixel column scaled to 100 x 2 000 000.
TEST(RowStretch, APartOfAHugeWholeIsMadeAlone)
{
    TBitmap target;
    target.allocate(PixelFormat::bits24, 100, 100);
    {
        // The whole would take 100 * 2000000 * 3 bytes, 600 million. One source row becomes 100
        // target rows, so the part from 999950 on begins halfway down source row 9999 and reaches
        // row 10000 at its own row 50, where the colour changes.
        RowStretch stretch(1, 20000, target, {100, 2'000'000, 0, 999'950});
        for (std::int32_t y = 0; y < 20000; ++y) {
            std::uint8_t* row = stretch.next_row();
            row[0] = row[1] = row[2] = y < 10000 ? 0 : 200;  // the middle falls between rows 9999 and 10000
            stretch.add_row(row);
        }
    }
    for (std::int32_t y = 0; y < 100; ++y)
        EXPECT_EQ(target.row(y)[0], y < 50 ? 0 : 200) << y;
    EXPECT_EQ(target.row(0)[3 * 99], 0);
}

TEST(RowStretch, SizesBeyondExactArithmeticAreRefused)
{
    TBitmap target;
    target.allocate(PixelFormat::bits24, 1, 1);
    try {
        // With a 1 x 1 target the weights add up to about 10^18, and 255 times that exceeds 64
        // bits. The constructor itself refuses, before a row is fed. FAIL returns from the test
        // instead of throwing, so the catch does not hide it.
        RowStretch stretch(1'000'000'007, 1'000'000'009, target);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "The picture is too large to scale: 1000000007 x 1000000009 pixels");
    }
}

}  // namespace
}  // namespace fv
