// Raster-to-GIF conversion, the LZW encoder and the writer.
#include "gif/color_lookup.h"
#include "gif/color_quantizer.h"
#include "gif/gif_image.h"
#include "gif/lzw_decoder.h"
#include "gif/lzw_encoder.h"
#include "gif/raster_convert.h"
#include "gif_bytes.h"

#include <gtest/gtest.h>

#include <random>

namespace fv {
namespace {

using test::Bytes;
using test::GifBuilder;

// Runs the encoder alone, without the writer. The bytes returned are the minimum code size, the
// data in sub-blocks that each start with their length, and a closing zero.
Bytes compress(int bits, int width, int height, const Bytes& pixels, int colours)
{
    ByteSink sink;
    TLZWEncoder encoder;
    encoder.Compress(sink, bits, width, height, pixels.data(), colours);
    return {sink.bytes().begin(), sink.bytes().end()};
}

Bytes save(TGIFImage& image)
{
    ByteSink sink;
    image.SaveToStream(sink);
    return {sink.bytes().begin(), sink.bytes().end()};
}

// The codes of LZW data read independently: widths grow as a GIF reader
// grows them. Returns (code, width) pairs up to and including the end code.
std::vector<std::pair<int, int>> read_codes(const Bytes& lzw)
{
    // The first byte is the minimum code size. It fixes the clear code at 1 << m, the end code one
    // above it and the first free entry two above it.
    const int m = lzw[0];
    Bytes data;
    // Joins the sub-blocks into one run of bytes, since a code may begin in one block and end in
    // the next. Each step skips a length byte and the data it counts; a length of zero ends the
    // list.
    for (std::size_t at = 1; lzw[at] != 0; at += lzw[at] + 1u)
        data.insert(data.end(), lzw.begin() + static_cast<std::ptrdiff_t>(at + 1),
                    lzw.begin() + static_cast<std::ptrdiff_t>(at + 1 + lzw[at]));
    const int clear = 1 << m;
    std::vector<std::pair<int, int>> codes;
    int width = m + 1, next = clear + 2;
    bool first = true;
    std::size_t bit = 0;
    // A code is read only while all its bits are there, so data without an end code stops the loop
    // instead of reading past the end.
    while (bit + static_cast<std::size_t>(width) <= data.size() * 8) {
        int code = 0;
        // Codes are packed from the low bit of each byte upwards, so the first bit read is the
        // lowest bit of the code.
        for (int i = 0; i < width; ++i, ++bit)
            code |= ((data[bit / 8] >> (bit % 8)) & 1) << i;
        codes.emplace_back(code, width);
        if (code == clear + 1)
            break;
        if (code == clear) {
            width = m + 1;
            next = clear + 2;
            first = true;
            continue;
        }
        // The first code after a clear makes no entry, as there is no string before it to extend.
        // Each later one does, and the width grows once the next free entry no longer fits. With m
        // = 2, counting starts at 6 in 3 bits: two such codes bring it to 8, so the following code
        // takes 4 bits. At 4096 entries the count stops and the width stays 12.
        if (!first && next < 4096 && ++next >= (1 << width) && width < 12)
            ++width;
        first = false;
    }
    return codes;
}

TEST(LzwEncoder, ByteExactSmallFrames)
{
    // Three codes of 9 bits, the clear 256, pixel 0 and the end 257, make 27 bits and so 4 data
    // bytes.
    EXPECT_EQ(compress(8, 1, 1, {0}, 256), (Bytes{0x08, 0x04, 0x00, 0x01, 0x04, 0x04, 0x00}));
    // The second and third zeros are sent as entry 258, the string made just before. The codes are
    // 256, 0, 258, 0 and 257, which is 45 bits in 6 bytes.
    EXPECT_EQ(compress(8, 2, 2, {0, 0, 0, 0}, 256), (Bytes{0x08, 0x06, 0x00, 0x01, 0x08, 0x04, 0x10, 0x10, 0x00}));
    // Two colours: minimum code size 2, clear 4 and end 5, starting in 3 bits;
    // entry 7 is made before the end code, which therefore takes 4.
    const Bytes two = compress(1, 3, 1, {1, 0, 1}, 2);
    EXPECT_EQ(two[0], 2);
    EXPECT_EQ(read_codes(two), (std::vector<std::pair<int, int>>{{4, 3}, {1, 3}, {0, 3}, {1, 3}, {5, 4}}));
    // No pixels: the end code alone.
    EXPECT_EQ(compress(8, 0, 0, {}, 256), (Bytes{0x08, 0x02, 0x01, 0x01, 0x00}));
    // With four colours the highest index is 3, so pixel 4 must be refused rather than coded,
    // where it would be taken for the clear code.
    EXPECT_EQ(test::failure_of([] { compress(2, 2, 1, {0, 4}, 4); }), make_error_code(GifFailure::color_not_in_table));
}

TEST(LzwEncoder, NeverWritesAnEmptySubBlock)
{
    std::mt19937 random(7);
    Bytes pixels;
    // Adds one pixel at a time until the data fills a single sub-block exactly. An encoder that
    // followed the full block with an empty one would give 259 bytes instead of 258, so no length
    // would match and the loop would run out into the failure below.
    for (int n = 1; n < 2000; ++n) {
        pixels.push_back(static_cast<std::uint8_t>(random()));
        const Bytes out = compress(8, n, 1, pixels, 256);
        if (out.size() != 1 + 1 + 255 + 1)
            continue;
        EXPECT_EQ(out[1], 255);
        EXPECT_EQ(out.back(), 0);
        return;
    }
    FAIL() << "no input gave exactly 255 data bytes";
}

TEST(LzwEncoder, FullTableIsClearedInTwelveBits)
{
    std::mt19937 random(11);
    // Random bytes seldom repeat a string, so nearly each pixel costs a code and 20000 of them
    // fill the table several times over.
    Bytes pixels(20000);
    for (auto& p : pixels)
        p = static_cast<std::uint8_t>(random());
    const Bytes out = compress(8, 200, 100, pixels, 256);
    const auto codes = read_codes(out);
    ASSERT_EQ(codes.front(), (std::pair{256, 9}));
    // 3837 new strings (258 to 4094), one more code, then the clear in 12 bits.
    ASSERT_GT(codes.size(), 3840u);
    // Index 0 is the opening clear and 1 to 3838 are the data codes, which puts the second clear
    // at 3839. It still goes out in 12 bits, because the width is reset after the clear and not
    // before it.
    EXPECT_EQ(codes[3839], (std::pair{256, 12}));
    for (std::size_t i = 1; i < 3839; ++i)
        ASSERT_NE(codes[i].first, 256) << i;
    EXPECT_EQ(codes[3840].second, 9);
    EXPECT_EQ(codes.back().first, 257);

    // And our decoder reads it back.
    Bytes decoded(pixels.size());
    GifReadStream stream(out);
    TLZWDecoder(stream, nullptr).Decode(decoded, 200, 100, false);
    EXPECT_EQ(decoded, pixels);
}

TEST(CubeLookup, Thresholds)
{
    struct Case {
        std::uint8_t r, g, b;
        int index;
    };
    // The values sit on both sides of the rounding limits: a component reaches level 1 at 48,
    // level 2 at 99, level 3 at 150 and level 5 at 252. So 48, 98, 99 is levels 1, 1, 2 and index
    // 36 + 6 + 2 = 44.
    for (const Case& c : {Case{0, 0, 0, 0}, Case{255, 255, 255, 215}, Case{255, 0, 0, 180}, Case{0, 255, 0, 30},
                          Case{0, 0, 255, 5}, Case{47, 48, 251, 10}, Case{48, 98, 99, 44}, Case{252, 149, 150, 195}}) {
        // Lookup overwrites its arguments with the colour it chose, so it gets copies. The checks
        // below need those results to be multiples of 51 that lead back to the same index.
        std::uint8_t r = c.r, g = c.g, b = c.b;
        EXPECT_EQ(TNetscapeColorLookup().Lookup(r, g, b), c.index);
        EXPECT_EQ(TNetscapeColorLookup::index(c.r, c.g, c.b), c.index);
        EXPECT_EQ(r % 51 + g % 51 + b % 51, 0);
        EXPECT_EQ(36 * (r / 51) + 6 * (g / 51) + b / 51, c.index);
    }
}

// Makes a repeatable picture: a slope across the rows and down the columns with noise of 0 to 39
// on top. The same seed gives the same bytes, and sums past 255 wrap round.
TBitmap photo(int width, int height, unsigned seed)
{
    TBitmap raster;
    raster.allocate(PixelFormat::bits24, width, height);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 3 * width; ++x)
            raster.row(y)[x] = static_cast<std::uint8_t>((x * 3 + y * 5) / 2 + random() % 40);
    return raster;
}

TEST(GifWriter, ResizedImageLayout)
{
    TGIFImage image;
    // The image starts as a different GIF so that the test shows what Assign keeps of it.
    // Background index 3 and aspect byte 49 survive in the new file, while the size and the global
    // colour table do not.
    image.LoadFromBytes(GifBuilder().header(2, 2, 0x81, 3, 49).colours(4).descriptor(0, 0, 2, 2).image_data({0, 1, 2, 3}).trailer().bytes());
    const TBitmap raster = photo(7, 5, 1);
    image.Assign(raster);
    const Bytes file = save(image);
    ASSERT_GT(file.size(), 13u + 10 + 768 + 3);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 13), (Bytes{'G', 'I', 'F', '8', '7', 'a', 7, 0, 5, 0, 0x77, 3, 49}));
    // The descriptor's last byte, 0x87, announces a local colour table of 2 to the power 7 + 1, or
    // 256, entries. They take the 768 bytes after it.
    EXPECT_EQ(Bytes(file.begin() + 13, file.begin() + 23), (Bytes{0x2C, 0, 0, 0, 0, 7, 0, 5, 0, 0x87}));
    // The first 216 entries are the colour cube with blue changing fastest. Entry 44 is red 51,
    // green 51 and blue 102.
    for (int i = 0; i < 216; ++i) {
        const std::size_t at = 23 + 3 * static_cast<std::size_t>(i);
        EXPECT_EQ(file[at], 51 * (i / 36));
        EXPECT_EQ(file[at + 1], 51 * (i / 6 % 6));
        EXPECT_EQ(file[at + 2], 51 * (i % 6));
    }
    // The 40 entries after the cube fill the table up to 256 and are black.
    for (std::size_t at = 23 + 3 * 216; at < 23 + 768; ++at)
        EXPECT_EQ(file[at], 0);
    EXPECT_EQ(file[23 + 768], 8);
    EXPECT_EQ(file.back(), 0x3B);
    EXPECT_EQ(file[file.size() - 2], 0);

    // Read back: every pixel is the cube index of its colour.
    TGIFImage again;
    again.LoadFromBytes(file);
    ASSERT_EQ(again.frame_count(), 1u);
    const TGIFSubImage& frame = again.frame(0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            const ColourEntry c = raster.pixel(x, y);
            EXPECT_EQ(frame.pixels()[static_cast<std::size_t>(y * 7 + x)], TNetscapeColorLookup::index(c.red, c.green, c.blue));
        }
}

TEST(GifWriter, AssignReplacesAndEmptyRasterWritesOnlyTheScreen)
{
    TGIFImage image;
    image.Assign(photo(9, 4, 2));
    image.Assign(photo(3, 2, 3));
    ASSERT_EQ(image.frame_count(), 1u);
    EXPECT_EQ(image.Width(), 3);
    EXPECT_EQ(image.Height(), 2);
    EXPECT_EQ(image.frame(0).color_map().count(), 256);
    EXPECT_FALSE(image.frame(0).color_map().sorted());

    // An empty raster still leaves one frame, but a frame without pixels gets neither descriptor
    // nor data: the file is the 13 bytes of header and screen, then the trailer.
    image.Assign(TBitmap());
    ASSERT_EQ(image.frame_count(), 1u);
    EXPECT_TRUE(image.frame(0).Empty());
    EXPECT_EQ(save(image), (Bytes{'G', 'I', 'F', '8', '7', 'a', 0, 0, 0, 0, 0x77, 0, 0, 0x3B}));

    // An image that was never loaded or assigned has no frame at all, and saving it fails, unlike
    // saving one whose frame is empty.
    TGIFImage none;
    EXPECT_EQ(test::failure_of([&] { save(none); }), make_error_code(GifFailure::unsupported_version));
}

TEST(GifWriter, EightBitRasterKeepsItsColours)
{
    TBitmap raster;
    raster.allocate(PixelFormat::bits8, 4, 1);
    // Table entries hold blue, green, red and a spare byte, while a GIF stores red first. That is
    // why 1, 2, 3 is expected in the file as 3, 2, 1.
    std::vector<ColourEntry> table{{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
    raster.set_colour_table(table);
    const Bytes indices{2, 0, 1, 2};
    std::copy(indices.begin(), indices.end(), raster.row(0));
    TGIFImage image;
    image.Assign(raster);
    EXPECT_EQ(image.frame(0).color_map().count(), 3);
    const Bytes file = save(image);
    EXPECT_EQ(file[22], 0x81);  // three colours written as four
    EXPECT_EQ(Bytes(file.begin() + 23, file.begin() + 35), (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0}));
    TGIFImage again;
    again.LoadFromBytes(file);
    EXPECT_EQ(Bytes(again.frame(0).pixels().begin(), again.frame(0).pixels().end()), indices);

    // Assign takes the bad index without complaint. The failure comes when the pixels are encoded,
    // so only the save is inside the check.
    raster.row(0)[3] = 3;  // past the three colours
    image.Assign(raster);
    EXPECT_EQ(test::failure_of([&] { save(image); }), make_error_code(GifFailure::color_not_in_table));
}

TEST(GifWriter, RandomFramesOfEveryTableSizeRoundTrip)
{
    std::mt19937 random(5);
    for (int bits = 1; bits <= 8; ++bits) {
        // Picks a count that needs a table of exactly 2 to the power of bits: 1 or 2 colours for
        // one bit, 3 or 4 for two, and 129 to 256 for eight.
        const int colours = bits == 8 ? 129 + static_cast<int>(random() % 128) : (1 << bits) - static_cast<int>(random() % 2);
        const int width = 1 + static_cast<int>(random() % 300), height = 1 + static_cast<int>(random() % 200);
        Bytes pixels(static_cast<std::size_t>(width * height));
        for (auto& p : pixels)
            p = static_cast<std::uint8_t>(random() % static_cast<unsigned>(colours));
        TGIFImage image;
        auto frame = std::make_unique<TGIFSubImage>(image);
        for (int i = 0; i < colours; ++i)
            frame->color_map().AppendColor(static_cast<PackedColour>(i * 0x010101));
        // Placing the frame gives it its size, and so the room for width * height indices that the
        // copy below fills as one block from row 0.
        frame->PlaceFrame(0, 0, width, height);
        std::copy(pixels.begin(), pixels.end(), frame->RowPointer(0));
        image.AddFrame(std::move(frame));
        const Bytes file = save(image);
        TGIFImage again;
        again.LoadFromBytes(file);
        ASSERT_EQ(again.frame_count(), 1u);
        // The reader sees the size written, not the count appended: three colours come back as
        // four.
        EXPECT_EQ(again.frame(0).color_map().count(), 1 << colour_table_bits(colours)) << bits;
        EXPECT_EQ(Bytes(again.frame(0).pixels().begin(), again.frame(0).pixels().end()), pixels) << bits;
    }
}

TEST(GifWriter, ExtensionsAreWrittenBackAsRead)
{
    GifBuilder b;
    // An application extension with an 11-byte name and one sub-block. The next one carries a
    // different name and the third is a comment, so several kinds must pass through unchanged and
    // in order.
    b.header(2, 1, 0x80).colours(2).raw({0x21, 0xFF, 11}).text("NETSCAPE2.0").raw({3, 1, 7, 0, 0});
    b.raw({0x21, 0xFF, 11}).text("XMP DataXMP").raw({2, 9, 8, 0});
    b.raw({0x21, 0xFE, 2, 'h', 'i', 0});
    b.graphic_control(1, 1, 20).descriptor(0, 0, 2, 1).image_data({0, 1}).trailer();
    TGIFImage image;
    image.LoadFromBytes(b.bytes());
    const Bytes file = save(image);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 6), (Bytes{'G', 'I', 'F', '8', '9', 'a'}));
    // Everything from the first extension to the image descriptor as it was.
    const Bytes& in = b.bytes();
    // The first extension begins at 19: 13 bytes of header and screen, then 6 bytes for the two
    // global colours.
    EXPECT_EQ(Bytes(file.begin() + 19, file.begin() + 19 + 53), Bytes(in.begin() + 19, in.begin() + 19 + 53));
    TGIFImage again;
    again.LoadFromBytes(file);
    EXPECT_EQ(again.frame(0).extensions().size(), 4u);
    EXPECT_TRUE(again.frame(0).transparent());
}

TEST(ColourReduction, CubeIndicesAndTable)
{
    const TBitmap raster = photo(31, 7, 9);
    // Default settings reduce to the same cube as the writer uses, so both the table and the
    // indices can be checked against TNetscapeColorLookup.
    const TBitmap reduced = ReduceColors(raster, GifSettings{});
    ASSERT_EQ(reduced.pixel_format(), PixelFormat::bits8);
    ASSERT_EQ(reduced.colour_table().size(), 256u);
    EXPECT_EQ(reduced.colour_table()[215], (ColourEntry{255, 255, 255, 0}));
    EXPECT_EQ(reduced.colour_table()[216], (ColourEntry{0, 0, 0, 0}));
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 31; ++x) {
            const ColourEntry c = raster.pixel(x, y);
            EXPECT_EQ(reduced.row(y)[x], TNetscapeColorLookup::index(c.red, c.green, c.blue));
        }
}


TEST(PaletteLookup, FindsTheNearestColourAgainAndAgain)
{
    std::mt19937 random(11);
    // Sizes; a negative size crowds its entries into a few levels around grey
    // 100, so that many of them are near every colour there.
    for (const int sized : {1, 2, 17, 256, -256}) {
        const int size = std::abs(sized);
        TGIFPalette palette(static_cast<std::size_t>(size));
        for (GifColour& c : palette) {
            const auto component = [&] { return static_cast<std::uint8_t>(sized > 0 ? random() : 96 + random() % 9); };
            c = {component(), component(), component()};
        }
        const TPaletteColorLookup lookup(palette);
        const auto distance = [](GifColour a, int r, int g, int b) {
            return (a.red - r) * (a.red - r) + (a.green - g) * (a.green - g) + (a.blue - b) * (a.blue - b);
        };
        // A few colours over and over, as neighbouring pixels ask, and many once.
        for (int i = 0; i < 20000; ++i) {
            // Even turns ask for one of seven greys, 36 levels apart, and odd turns for a random
            // colour. For the crowded palette the greys are raised by 96, which puts the first of
            // them among its entries.
            const std::uint32_t bits = i % 2 ? random() : random() % 7 * 0x242424u + (sized < 0 ? 0x606060u : 0);
            const std::uint8_t r0 = static_cast<std::uint8_t>(bits >> 16), g0 = static_cast<std::uint8_t>(bits >> 8),
                               b0 = static_cast<std::uint8_t>(bits);
            std::uint8_t r = r0, g = g0, b = b0;
            const std::uint8_t index = lookup.Lookup(r, g, b);
            ASSERT_LT(index, size);
            EXPECT_EQ(palette[index], (GifColour{r, g, b}));
            // Searches the whole palette as the reference. Distances are compared rather than
            // indices, because two entries can be equally near or even equal, and either is a
            // right answer.
            int best = 1 << 30;
            for (const GifColour& c : palette)
                best = std::min(best, distance(c, r0, g0, b0));
            ASSERT_EQ(distance(palette[index], r0, g0, b0), best) << size << " " << i;
        }
    }
}

TEST(ColorQuantizer, ClustersBecomeTheirMeansWithinTheColourCount)
{
    // Four tight clusters of many colours, in four corners of the cube.
    const GifColour centres[] = {{40, 40, 40}, {200, 60, 60}, {60, 200, 60}, {60, 60, 200}};
    std::mt19937 random(3);
    std::vector<std::uint8_t> row;
    TColorQuantizer four(4), many(256);
    std::uint64_t sums[4][3] = {}, counts[4] = {};
    for (int i = 0; i < 4000; ++i) {
        const int k = i % 4;
        const std::uint8_t r = static_cast<std::uint8_t>(centres[k].red + static_cast<int>(random() % 9) - 4);
        const std::uint8_t g = static_cast<std::uint8_t>(centres[k].green + static_cast<int>(random() % 9) - 4);
        const std::uint8_t b = static_cast<std::uint8_t>(centres[k].blue + static_cast<int>(random() % 9) - 4);
        // AddPixels reads rows as a 24-bit raster stores them, with blue first.
        row.insert(row.end(), {b, g, r});
        sums[k][0] += r, sums[k][1] += g, sums[k][2] += b, ++counts[k];
    }
    four.AddPixels(row.data(), 4000);
    many.AddPixels(row.data(), 4000);
    const TGIFPalette palette = four.MakePalette();
    ASSERT_EQ(palette.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        // Adding half the count before dividing rounds the mean to the nearest level. Each cluster
        // has 1000 pixels, so 500 is added.
        const auto mean = [&](int c) { return static_cast<int>((sums[k][c] + counts[k] / 2) / counts[k]); };
        const GifColour expected{static_cast<std::uint8_t>(mean(0)), static_cast<std::uint8_t>(mean(1)),
                                 static_cast<std::uint8_t>(mean(2))};
        EXPECT_NE(std::find(palette.begin(), palette.end(), expected), palette.end()) << k;
    }
    // Room for every cell of 4 × 4 × 4 colours: each pixel is near its cell's mean.
    const TGIFPalette fine = many.MakePalette();
    EXPECT_GT(fine.size(), 4u);
    EXPECT_LE(fine.size(), 256u);
    for (std::size_t i = 0; i < row.size(); i += 3) {
        int best = 1 << 30;
        for (const GifColour& c : fine) {
            const int db = c.blue - row[i], dg = c.green - row[i + 1], dr = c.red - row[i + 2];
            best = std::min(best, dr * dr + dg * dg + db * db);
        }
        // Within a cell a component is at most 3 from the mean, and 3 * 3² is 27.
        ASSERT_LE(best, 27) << i;
    }
}

TEST(ColourReduction, OwnPaletteKeepsFewColoursExactlyAndReducesMany)
{
    TBitmap raster = photo(64, 40, 4);
    GifSettings settings;
    settings.color_reduction = reduce_to_own_palette;
    settings.dithering = dither_floyd_steinberg;
    for (const std::uint32_t bits : {8u, 4u}) {
        settings.reduction_bits = bits;
        const TBitmap reduced = ReduceColors(raster, settings);
        ASSERT_EQ(reduced.colour_table().size(), 256u);
        // The table keeps 256 entries whatever reduction_bits says; those past the allowed count
        // are black and no pixel may use them.
        for (std::size_t i = std::size_t{1} << bits; i < 256; ++i)
            EXPECT_EQ(reduced.colour_table()[i], (ColourEntry{0, 0, 0, 0}));
        for (int y = 0; y < raster.height(); ++y)
            for (int x = 0; x < raster.width(); ++x)
                ASSERT_LT(reduced.row(y)[x], 1u << bits);
    }

    // 256 colours (one of them black, as the padding is) stay as they are.
    settings.reduction_bits = 8;
    for (int y = 0; y < raster.height(); ++y)
        for (int x = 0; x < raster.width(); ++x) {
            // The first byte is k itself, so different k give different colours even though k * 3
            // wraps.
            const int k = (x * 7 + y * 13) % 256;
            const std::uint8_t c[3] = {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k * 3), static_cast<std::uint8_t>(255 - k)};
            std::copy(c, c + 3, raster.row(y) + 3 * x);
        }
    // Dithering is still on. Colours that are matched exactly leave no error to spread, so the
    // pixels must come out unchanged.
    const TBitmap exact = ReduceColors(raster, settings);
    for (int y = 0; y < raster.height(); ++y)
        for (int x = 0; x < raster.width(); ++x)
            ASSERT_EQ(exact.pixel(x, y), raster.pixel(x, y)) << x << " " << y;
}

}  // namespace
}  // namespace fv
