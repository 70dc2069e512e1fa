/*
 * Builds small PNG files in memory, decodes them and compares the pixels, or the error, with
 * values worked out by hand. Most tests fill in a PngPicture, turn it into bytes with make_png and
 * pass those to decode, which expands the picture to a raster; tests of metadata load the same
 * bytes into a TPngImage instead. The damage tests start from valid_file and change a few bytes at
 * known offsets, recomputing the chunk checksum when the fault has to get past it. The tests share
 * no changing state, so they can run in any order.
 */
#include "png/png_codec.h"
#include "png/png_image.h"
#include "png/png_io.h"
#include "run/file_job.h"

#include "png_maker.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace fv {
namespace {

using test::make_png;
using test::PngPicture;

// Copies the top row and drops the fourth member of each ColourEntry, so the result compares
// directly with a list of Rgb values. Rows below the first are not looked at.
std::vector<Rgb> first_row(const TBitmap& raster)
{
    std::vector<Rgb> row;
    for (std::int32_t x = 0; x < raster.width(); ++x) {
        const ColourEntry c = raster.pixel(x, 0);
        row.push_back({c.red, c.green, c.blue});
    }
    return row;
}

// The true asks for expansion, so palette, gray and alpha pictures come back as plain colours.
// Errors pass through to the test.
TBitmap decode(const std::vector<std::uint8_t>& file)
{
    TBitmap raster;
    ReadPngBytesIntoRaster(raster, file, true);
    return raster;
}

// One row of pixels per case: the samples as the file stores them and the
// colours the raster must show.
struct ColourCase {
    const char* name;
    int colour_type;
    int bit_depth;
    std::vector<std::uint16_t> samples;
    std::vector<Rgb> expected;
};

// Palette tests refer to these by index: sample 1 must come out as {40, 50, 60} and sample 3 as
// {200, 210, 220}.
const std::vector<png_color> four_colours{{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {200, 210, 220}};

TEST(PngRead, EveryColourTypeAndDepthBecomes24BitRgb)
{
    // Gray levels below 8 bits are spread over the full range: level 1 of 2 bits gives 1 × 255 / 3
    // = 85, and level 5 of 4 bits gives 5 × 17 = 85. Samples of 16 bits keep their high byte
    // without rounding, so 0x12FF gives 0x12 and not 0x13.
    const std::vector<ColourCase> cases{
        {"gray1", PNG_COLOR_TYPE_GRAY, 1, {0, 1, 1}, {{0, 0, 0}, {255, 255, 255}, {255, 255, 255}}},
        {"gray2", PNG_COLOR_TYPE_GRAY, 2, {0, 1, 2, 3}, {{0, 0, 0}, {85, 85, 85}, {170, 170, 170}, {255, 255, 255}}},
        {"gray4", PNG_COLOR_TYPE_GRAY, 4, {0, 5, 15}, {{0, 0, 0}, {85, 85, 85}, {255, 255, 255}}},
        {"gray8", PNG_COLOR_TYPE_GRAY, 8, {0, 128, 255}, {{0, 0, 0}, {128, 128, 128}, {255, 255, 255}}},
        {"gray16", PNG_COLOR_TYPE_GRAY, 16, {0x12FF, 0xFF00}, {{0x12, 0x12, 0x12}, {0xFF, 0xFF, 0xFF}}},
        {"rgb8", PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 200, 100, 50}, {{1, 2, 3}, {200, 100, 50}}},
        {"rgb16", PNG_COLOR_TYPE_RGB, 16, {0x11FF, 0x2280, 0x3301}, {{0x11, 0x22, 0x33}}},
        {"palette1", PNG_COLOR_TYPE_PALETTE, 1, {1, 0}, {{40, 50, 60}, {10, 20, 30}}},
        {"palette2", PNG_COLOR_TYPE_PALETTE, 2, {3, 2, 1, 0}, {{200, 210, 220}, {70, 80, 90}, {40, 50, 60}, {10, 20, 30}}},
        {"palette4", PNG_COLOR_TYPE_PALETTE, 4, {2, 3}, {{70, 80, 90}, {200, 210, 220}}},
        {"palette8", PNG_COLOR_TYPE_PALETTE, 8, {3, 1}, {{200, 210, 220}, {40, 50, 60}}},
        {"gray_alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, {100, 255}, {{100, 100, 100}}},
        {"gray_alpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, {0x64AA, 0xFFFF}, {{100, 100, 100}}},
        {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 255}, {{1, 2, 3}}},
        {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, {0x0100, 0x02FF, 0x0380, 0xFFFF}, {{1, 2, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PngPicture picture;
        // The width comes from the expected colours because the number of samples per pixel
        // varies: rgb8 lists six samples for two pixels, gray_alpha8 two samples for one.
        picture.width = static_cast<std::uint32_t>(c.expected.size());
        picture.colour_type = c.colour_type;
        picture.bit_depth = c.bit_depth;
        picture.samples = c.samples;
        // A palette may not hold more entries than the bit depth can index: depth 1 takes the
        // first two colours, depth 2 and above take all four.
        if (c.colour_type == PNG_COLOR_TYPE_PALETTE)
            picture.palette.assign(four_colours.begin(), four_colours.begin() + std::min<int>(4, 1 << c.bit_depth));
        const TBitmap raster = decode(make_png(picture));
        EXPECT_EQ(raster.pixel_format(), PixelFormat::bits24);
        EXPECT_EQ(raster.height(), 1);
        EXPECT_EQ(first_row(raster), c.expected);
        // The alpha samples in these cases are all fully opaque and no case sets a background.
        EXPECT_FALSE(raster.transparent());
    }
}

// Three samples go in per pixel and no colour type is set, so this relies on PngPicture starting
// out as 8-bit RGB. Red grows with x and green with y, so no two pixels are alike and a misplaced
// one shows up. Red ends at 10 × 20 = 200, so no pixel is white either.
PngPicture pattern_image(int interlace)
{
    // 11 × 9 covers every Adam7 pass with partial blocks at the edges.
    PngPicture picture;
    picture.width = 11;
    picture.height = 9;
    picture.interlace = interlace;
    for (std::uint32_t y = 0; y < picture.height; ++y)
        for (std::uint32_t x = 0; x < picture.width; ++x)
            picture.samples.insert(picture.samples.end(), {static_cast<std::uint16_t>(x * 20), static_cast<std::uint16_t>(y * 25),
                                                     static_cast<std::uint16_t>((x * 7 + y * 13) % 256)});
    return picture;
}

TEST(PngRead, Adam7InterlacedImageComesOutComplete)
{
    const PngPicture picture = pattern_image(PNG_INTERLACE_ADAM7);
    TPngImage image;
    image.LoadPngStream(make_png(picture));
    EXPECT_EQ(image.interlace_method(), 1);
    EXPECT_EQ(image.pass_count(), 7);

    const TBitmap raster = decode(make_png(picture));
    // The size is asserted first because the loops below read pixels at fixed coordinates.
    ASSERT_EQ(raster.width(), 11);
    ASSERT_EQ(raster.height(), 9);
    for (std::int32_t y = 0; y < 9; ++y)
        for (std::int32_t x = 0; x < 11; ++x) {
            // Position of the pixel's red sample in the flat list: x = 2, y = 1 gives (11 + 2) × 3
            // = 39, with green and blue right after it.
            const std::size_t i = (static_cast<std::size_t>(y) * 11 + static_cast<std::size_t>(x)) * 3;
            const ColourEntry c = raster.pixel(x, y);
            ASSERT_EQ(c.red, picture.samples[i]) << x << "," << y;
            ASSERT_EQ(c.green, picture.samples[i + 1]);
            ASSERT_EQ(c.blue, picture.samples[i + 2]);
        }
}

TEST(PngRead, AlphaIsLaidOverTheBackgroundOrWhite)
{
    // Alpha 0, 128 and 255 over black samples: with a = 255 - alpha, each
    // sample becomes (a × background + (255 - a) × 0) div 255.
    struct Case {
        const char* name;
        std::optional<png_color_16> background;
        Rgb transparent_pixel;
        Rgb half_pixel;
    };
    // For alpha 128, a is 127. Over white that gives 127 × 255 / 255 = 127; over the bKGD colour
    // it gives 127 × 200 / 255 = 99.6, cut to 99, and likewise 49 and 24. The members of
    // png_color_16 are index, red, green, blue, gray.
    const std::vector<Case> cases{
        {"no bKGD", std::nullopt, {255, 255, 255}, {127, 127, 127}},
        {"bKGD", png_color_16{0, 200, 100, 50, 0}, {200, 100, 50}, {99, 49, 24}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PngPicture picture;
        picture.width = 3;
        picture.colour_type = PNG_COLOR_TYPE_RGB_ALPHA;
        picture.samples = {0, 0, 0, 0, 0, 0, 0, 128, 10, 20, 30, 255};
        picture.background = c.background;
        const TBitmap raster = decode(make_png(picture));
        EXPECT_EQ(first_row(raster), (std::vector<Rgb>{c.transparent_pixel, c.half_pixel, {10, 20, 30}}));
        // The flag follows the presence of a background chunk and not the alpha values: the first
        // case has a fully clear pixel and still expects false.
        EXPECT_EQ(raster.transparent(), c.background.has_value());
    }
}

TEST(PngRead, TransparencyChunkActsAsAlpha)
{
    PngPicture palette;
    palette.width = 3;
    palette.colour_type = PNG_COLOR_TYPE_PALETTE;
    palette.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    // Entry 1 is pure green at alpha 128 over white: red and blue become 127, while green gets 127
    // + 128 = 255.
    palette.palette_alpha = {0, 128};  // entry 2 has no alpha entry and stays opaque
    palette.samples = {0, 1, 2};
    EXPECT_EQ(first_row(decode(make_png(palette))), (std::vector<Rgb>{{255, 255, 255}, {127, 255, 127}, {0, 0, 255}}));

    PngPicture gray;
    gray.width = 2;
    gray.colour_type = PNG_COLOR_TYPE_GRAY;
    gray.samples = {50, 60};
    // For gray pictures tRNS names one level, here 50, in the last member. A sample equal to it
    // becomes fully clear and shows white; 60 differs and stays as it is.
    gray.transparent_colour = png_color_16{0, 0, 0, 0, 50};
    EXPECT_EQ(first_row(decode(make_png(gray))), (std::vector<Rgb>{{255, 255, 255}, {60, 60, 60}}));
}

TEST(PngRead, BackgroundColourFollowsColourTypeAndDepth)
{
    // A 1 × 1 image whose only pixel is made transparent by tRNS, so the
    // raster shows the background colour.
    struct Case {
        const char* name;
        int colour_type;
        int bit_depth;
        png_color_16 background;
        std::uint32_t expected;  // red in the low byte
    };
    // The background is given in the file's own depth and scaled like a sample: level 3 of 4 bits
    // gives 3 × 17 = 0x33, and 0x12FF keeps 0x12. The palette case names entry 2, {70, 80, 90},
    // which reads 0x5A5046 with red lowest.
    const std::vector<Case> cases{
        {"gray1 level 1", PNG_COLOR_TYPE_GRAY, 1, {0, 0, 0, 0, 1}, 0xFFFFFF},
        {"gray2 level 3", PNG_COLOR_TYPE_GRAY, 2, {0, 0, 0, 0, 3}, 0xFFFFFF},
        {"gray2 level 1", PNG_COLOR_TYPE_GRAY, 2, {0, 0, 0, 0, 1}, 0x555555},
        {"gray4 level 3", PNG_COLOR_TYPE_GRAY, 4, {0, 0, 0, 0, 3}, 0x333333},
        {"gray8", PNG_COLOR_TYPE_GRAY, 8, {0, 0, 0, 0, 0x80}, 0x808080},
        {"gray16", PNG_COLOR_TYPE_GRAY, 16, {0, 0, 0, 0, 0x12FF}, 0x121212},
        {"rgb8", PNG_COLOR_TYPE_RGB, 8, {0, 1, 2, 3, 0}, 0x030201},
        {"rgb16", PNG_COLOR_TYPE_RGB, 16, {0, 0x11FF, 0x2200, 0x3380, 0}, 0x332211},
        {"palette", PNG_COLOR_TYPE_PALETTE, 8, {2, 0, 0, 0, 0}, 0x5A5046},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PngPicture picture;
        picture.colour_type = c.colour_type;
        picture.bit_depth = c.bit_depth;
        // All samples are zero, so the pixel matches the zero tRNS colour set below, or uses
        // palette entry 0, whose alpha is zero. Either way only the background is left to see.
        picture.samples.assign(static_cast<std::size_t>(test::samples_per_pixel(c.colour_type)), 0);
        picture.background = c.background;
        if (c.colour_type == PNG_COLOR_TYPE_PALETTE) {
            picture.palette = four_colours;
            picture.palette_alpha = {0};
        } else {
            picture.transparent_colour = png_color_16{0, 0, 0, 0, 0};
        }
        const auto file = make_png(picture);
        TPngImage image;
        image.LoadPngStream(file);
        EXPECT_TRUE(image.has_background());
        EXPECT_EQ(image.background_colour(), c.expected);

        const ColourEntry pixel = decode(file).pixel(0, 0);
        EXPECT_EQ(pixel.red, c.expected & 0xFF);
        EXPECT_EQ(pixel.green, (c.expected >> 8) & 0xFF);
        // Blue needs no mask because the top byte of each expected value is zero.
        EXPECT_EQ(pixel.blue, c.expected >> 16);
    }
}

TEST(PngRead, GammaIsCorrectedOnlyWhenTheFileAsksForIt)
{
    // Screen gamma 2.2 undoes a file gamma of 0.45455; gamma 1.0 is brightened: 255 × (128/255)^(1/2.2).
    struct Case {
        const char* name;
        std::optional<double> gamma;
        double file_gamma;
        int expected;
    };
    // The last case works out at 255 × 0.731, about 186. Without a gAMA chunk the file gamma reads
    // as 0 and the sample must stay at 128.
    const std::vector<Case> cases{
        {"no gAMA", std::nullopt, 0.0, 128},
        {"gAMA 0.45455", 0.45455, 0.45455, 128},
        {"gAMA 1.0", 1.0, 1.0, static_cast<int>(std::lround(255 * std::pow(128 / 255.0, 1 / 2.2)))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PngPicture picture;
        picture.colour_type = PNG_COLOR_TYPE_GRAY;
        picture.samples = {128};
        picture.gamma = c.gamma;
        const auto file = make_png(picture);
        TPngImage image;
        image.LoadPngStream(file);
        // gAMA stores the value in steps of 1/100000, hence this tolerance. The pixel check below
        // allows one level for rounding.
        EXPECT_NEAR(image.file_gamma(), c.file_gamma, 1e-5);
        EXPECT_EQ(image.screen_gamma(), 2.2);
        EXPECT_NEAR(decode(file).pixel(0, 0).red, c.expected, 1);
    }
}

TEST(PngRead, TextsBeforeTheImageDataAreRead)
{
    PngPicture picture;
    picture.samples = {0, 0, 0};
    // Keywords are matched without regard to case and a later text replaces an earlier one, so
    // TITLE wins over Title. The list keeps both, in file order and with their own spelling.
    picture.texts = {{"author", "Ann"}, {"Title", "First"}, {"Comment", "c"}, {"TITLE", "Second"}};
    // libpng's chunk writer puts raw chunks where we call it: after IDAT here.
    picture.chunks_after = {{"tEXt", {'D', 'e', 's', 'c', 'r', 'i', 'p', 't', 'i', 'o', 'n', 0, 'l', 'a', 't', 'e'}}};
    TPngImage image;
    image.LoadPngStream(make_png(picture));
    EXPECT_EQ(image.author(), "Ann");
    EXPECT_EQ(image.title(), "Second");
    // The only Description in the file comes after the image data, so it must neither fill this
    // property nor appear in the list.
    EXPECT_EQ(image.description(), "");
    EXPECT_EQ(image.software(), "");
    EXPECT_EQ(image.text_list(), (std::vector<std::string>{"author=Ann", "Title=First", "Comment=c", "TITLE=Second"}));
}

TEST(PngRead, LargeTextChunkReadsFine)
{
    // Exported photos carry XMP and comments far beyond 8 KiB in one chunk.
    PngPicture picture;
    picture.samples = {9, 8, 7};
    picture.texts = {{"Description", std::string(200000, 'x')}};
    TPngImage image;
    image.LoadPngStream(make_png(picture));
    EXPECT_EQ(image.description().size(), 200000u);
    // Decoding again as a picture shows that the reader still gets to the pixels with such a chunk
    // in the way.
    EXPECT_EQ(first_row(decode(make_png(picture))), (std::vector<Rgb>{{9, 8, 7}}));
}

TEST(PngRead, ModificationTimeOrZeroForImpossibleValues)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> time;  // year (2 bytes), month, day, hour, minute, second
        double expected;
    };
    // Times are fractions of a day: 13:45:30 is 49530 seconds, about 0.5733.
    const double afternoon = (13 * 3600 + 45 * 60 + 30) / 86400.0;
    // Values count days with 30 December 1899 as day 0, so 29 February 2024 is 45351. Before that
    // day the time of day is added away from zero: noon on 29 December 1899 is day -1 with half a
    // day, written -1.5 where a straight count would give -0.5. A second of 60 counts as
    // impossible too.
    const std::vector<Case> cases{
        {"leap day", {0x07, 0xE8, 2, 29, 13, 45, 30}, 45351 + afternoon},
        {"before the epoch", {0x07, 0x6B, 12, 29, 12, 0, 0}, -1.5},
        {"second 60", {0x07, 0xE8, 6, 30, 23, 59, 60}, 0},
        {"30 February", {0x07, 0xE8, 2, 30, 0, 0, 0}, 0},
        {"month 13", {0x07, 0xE8, 13, 1, 0, 0, 0}, 0},
        {"year 0", {0, 0, 1, 1, 0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PngPicture picture;
        picture.samples = {1, 2, 3};
        // The time goes in as raw bytes so that impossible dates reach the reader unchanged. It
        // stands after the image data, where tIME must still be found, unlike the late text above.
        picture.chunks_after = {{"tIME", c.time}};
        TPngImage image;
        // A bad time must not cost the user the picture: the load succeeds and the value is just
        // 0.
        ASSERT_NO_THROW(image.LoadPngStream(make_png(picture)));
        EXPECT_NEAR(image.modification_time(), c.expected, 1e-9);
    }
}

TEST(PngRead, NoExpansionKeepsIndicesAndPalette)
{
    PngPicture picture;
    picture.width = 2;
    picture.colour_type = PNG_COLOR_TYPE_PALETTE;
    picture.palette = four_colours;
    picture.samples = {3, 1};
    TBitmap raster;
    ReadPngBytesIntoRaster(raster, make_png(picture), false);
    EXPECT_EQ(raster.pixel_format(), PixelFormat::bits8);
    // Without expansion the row holds the palette indices themselves, one byte per pixel. The
    // colour is looked up on reading: index 1 is {40, 50, 60}, which ColourEntry lists as blue,
    // green, red.
    EXPECT_EQ(raster.row(0)[0], 3);
    EXPECT_EQ(raster.pixel(1, 0), (ColourEntry{60, 50, 40, 0}));
}

std::vector<std::uint8_t> valid_file()
{
    PngPicture picture = pattern_image(PNG_INTERLACE_NONE);
    return make_png(picture);
}

// Changes byte index of the chunk's data, or of its checksum when index is past the data.
std::vector<std::uint8_t> with_chunk_byte_changed(std::string_view type, std::size_t index, bool fix_crc)
{
    auto file = valid_file();
    for (const auto& chunk : test::list_chunks(file))
        if (chunk.type == type) {
            // A chunk is 4 bytes of length, 4 of type, the data and then the checksum. An index
            // past the data is held to the data length, so 1 << 20 hits the first checksum byte.
            // XOR with a non-zero value is sure to change the byte.
            file[chunk.offset + 8 + std::min<std::size_t>(index, chunk.length)] ^= 0x5A;
            if (fix_crc)
                test::fix_crc(file, chunk.offset);
            // Only the first chunk of the type is changed.
            break;
        }
    return file;
}

// Relies on IHDR being the first chunk: after 8 bytes of signature, 4 of length and 4 of type, the
// width is at 16, the height at 20 and the colour type at 25, numbers high byte first. The
// checksum is redone so that the decoder judges the values and not the damage.
std::vector<std::uint8_t> with_header(std::uint32_t width, std::uint32_t height, std::uint8_t colour_type)
{
    auto file = valid_file();
    for (int i = 0; i < 4; ++i) {
        file[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
        file[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    file[25] = colour_type;
    test::fix_crc(file, 8);
    return file;
}

// Changes only the claimed length and leaves data and checksum alone. The chunk list is made
// before any byte is written, so its offsets still hold.
std::vector<std::uint8_t> with_chunk_length(const std::string& type, std::uint32_t length)
{
    auto file = valid_file();
    for (const auto& chunk : test::list_chunks(file)) {
        if (chunk.type == type) {
            for (int i = 0; i < 4; ++i)
                file[chunk.offset + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
        }
    }
    return file;
}

TEST(PngRead, FileCutAnywhereInItsImageDataKeepsTheRowsItHoldsAndTheRestIsWhite)
{
    constexpr std::uint32_t width = 9, height = 12;
    for (int interlace : {PNG_INTERLACE_NONE, PNG_INTERLACE_ADAM7}) {
        SCOPED_TRACE(interlace);
        PngPicture picture;
        picture.width = width;
        picture.height = height;
        picture.colour_type = PNG_COLOR_TYPE_RGB_ALPHA;
        picture.interlace = interlace;
        // Red is the pixel's number, 0 to 107, and the alpha is opaque, so no pixel of the whole
        // picture is white and a missing one can't pass for a decoded one.
        for (std::uint32_t i = 0; i < width * height; ++i)
            picture.samples.insert(picture.samples.end(), {static_cast<std::uint16_t>(i), 10, 20, 255});
        const auto file = make_png(picture);
        TBitmap whole;
        ReadPngBytesIntoRaster(whole, file, true);
        // Offset of the first IDAT chunk. Zero can stand for "not found" because the signature
        // takes up the start of the file.
        std::size_t image_data = 0;
        for (const auto& chunk : test::list_chunks(file))
            image_data = chunk.type == "IDAT" && image_data == 0 ? chunk.offset : image_data;
        ASSERT_NE(image_data, 0u);

        std::uint32_t rows_seen_last = 0;
        for (std::size_t length = 4; length < file.size(); ++length) {
            SCOPED_TRACE(length);
            const std::span<const std::uint8_t> cut(file.data(), length);
            TBitmap raster;
            // The dividing line is the complete length and type of the first IDAT. Any shorter
            // file has no image data and must fail; from there on even a file without a single
            // data byte gives a full-size raster.
            if (length < image_data + 8) {
                EXPECT_THROW(ReadPngBytesIntoRaster(raster, cut, true), Error);
                continue;
            }
            ASSERT_NO_THROW(ReadPngBytesIntoRaster(raster, cut, true));
            ASSERT_EQ(raster.width(), static_cast<std::int32_t>(width));
            ASSERT_EQ(raster.height(), static_cast<std::int32_t>(height));
            // Every pixel is either the file's or white; rows arrive top first.
            std::uint32_t rows_whole = 0;
            // Counts whole rows from the top without a gap: a row adds one only if all rows above
            // it were whole. With rows 0, 1 and 3 whole the count stays at 2.
            for (std::uint32_t y = 0; y < height; ++y) {
                bool row_whole = true;
                for (std::uint32_t x = 0; x < width; ++x) {
                    const ColourEntry pixel = raster.pixel(x, y);
                    EXPECT_TRUE(pixel == whole.pixel(x, y) || pixel == (ColourEntry{255, 255, 255, 0}));
                    row_whole = row_whole && pixel == whole.pixel(x, y);
                }
                rows_whole += row_whole && rows_whole == y ? 1 : 0;
            }
            // A longer piece of a plain file must never show fewer rows than a shorter one. Adam7
            // spreads the rows over its passes, so the count is left at zero there.
            if (interlace == PNG_INTERLACE_NONE) {
                EXPECT_GE(rows_whole, rows_seen_last);
                rows_seen_last = rows_whole;
            }
        }
        // The longest cut lacks just the last byte of the file, which is past the image data, so
        // all 12 rows must be there.
        EXPECT_EQ(rows_seen_last, interlace == PNG_INTERLACE_NONE ? height : 0u);
    }
}

TEST(PngRead, AChunkAfterTheImageDataClaimingMoreThanTheFileHoldsEndsTheFileThere)
{
    // libpng would allocate the claimed gigabyte before finding the file short.
    auto file = valid_file();
    const auto iend = test::list_chunks(file).back();
    ASSERT_EQ(iend.type, "IEND");
    // IEND is replaced by a tEXt chunk that claims 0x3FFFFFFF bytes and brings five, with no
    // checksum.
    file.resize(iend.offset);
    file.insert(file.end(), {0x3F, 0xFF, 0xFF, 0xFF, 't', 'E', 'X', 't', 'k', 'e', 'y', 0, 'v'});
    TBitmap raster;
    ASSERT_NO_THROW(ReadPngBytesIntoRaster(raster, file, true));
    TBitmap whole;
    ReadPngBytesIntoRaster(whole, valid_file(), true);
    // The bottom right pixel shows that the picture was read to its end before the file was taken
    // as finished.
    EXPECT_EQ(raster.pixel(10, 8), whole.pixel(10, 8));
}

TEST(PngRead, DamagedFilesFailWithClearMessagesAndLeaveTheRasterAlone)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        std::error_code cause;
        // When empty, the test expects the message of the error code instead.
        std::string message;  // libpng's own
    };
    auto bad_tail = valid_file();
    bad_tail[6] = 0x0A;  // a CR-LF conversion
    // The cases go from the first bytes inwards. Damage to the first IDAT data byte has its
    // checksum redone, so it is the inflater that objects to the stream header. The last case
    // claims 400 million pixels of 4 bytes, against image data made for 99 pixels.
    const std::vector<Case> cases{
        {"three bytes", {0x89, 'P', 'N'}, IoFailure::stream_read, ""},
        {"JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0}, PngFailure::not_valid, ""},
        {"only the signature", {0x89, 'P', 'N', 'G', 13, 10, 26, 10}, IoFailure::stream_read, ""},
        {"signature tail", bad_tail, PngFailure::library, "PNG file corrupted by ASCII conversion"},
        {"IHDR checksum", with_chunk_byte_changed("IHDR", 3, false), PngFailure::library, "IHDR: CRC error"},
        {"IDAT checksum", with_chunk_byte_changed("IDAT", 1u << 20, false), PngFailure::library, "IDAT: CRC error"},
        {"chunk before the image data longer than the file", with_chunk_length("IHDR", 0x3FFFFFFF),
         IoFailure::stream_read, ""},
        {"IDAT deflate data", with_chunk_byte_changed("IDAT", 0, true), PngFailure::library,
         "IDAT: incorrect header check"},
        {"wider than a raster may be", with_header(TBitmap::max_side + 1u, 1, 2), PngFailure::library,
         "Invalid IHDR data"},
        {"far more pixels than data", with_header(20000, 20000, 6), PngFailure::data_too_short, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap raster;
        // A small known picture, 2 pixels of 3 bytes all set to 7, stands in the raster before
        // each attempt so that any change by a failed read can be seen.
        raster.allocate(PixelFormat::bits24, 2, 1);
        std::fill_n(raster.row(0), 6, std::uint8_t{7});
        try {
            ReadPngBytesIntoRaster(raster, c.file, true);
            // This records the failure without leaving the test, so the raster is still checked
            // and the other cases still run.
            ADD_FAILURE() << "decoded";
        } catch (const Error& error) {
            EXPECT_EQ(error.cause(), c.cause);
            EXPECT_EQ(std::string(error.what()), c.message.empty() ? c.cause.message() : c.message);
        }
        // The reader may replace the caller's raster only once decoding has succeeded.
        EXPECT_EQ(raster.width(), 2);
        EXPECT_EQ(raster.pixel(1, 0), (ColourEntry{7, 7, 7, 0}));
    }
}

TEST(PngRead, FilesThroughThePathAndTheCodec)
{
    test::TempDir dir;
    const std::string path = dir.file("a.png");
    test::write_file(path, valid_file());
    TBitmap raster;
    EXPECT_TRUE(ReadPngIntoRaster(raster, path, true));
    EXPECT_EQ(raster.width(), 11);

    // The codec, the bytes and the reader are temporaries that live until the end of this
    // statement, long enough for whole_picture to finish. A reader kept in a variable would
    // outlive the bytes passed here.
    const TBitmap again = whole_picture(*PngCodec().open(valid_file(), {}));
    EXPECT_EQ(again.pixel(10, 8), raster.pixel(10, 8));

    const std::string missing = dir.file("missing.png");
    try {
        ReadPngIntoRaster(raster, missing, true);
        ADD_FAILURE() << "decoded";
    } catch (const Error& error) {
        EXPECT_EQ(error.cause(), make_error_code(IoFailure::cannot_open));
    }
}

}  // namespace
}  // namespace fv
