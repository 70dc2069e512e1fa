/*
 * Checks the BMP reader and writer on files built in memory, field by field. A BmpFile with its
 * pixel bytes, from stored_rows or rle_file, becomes a file through bytes(), and decode or
 * decode_error turns that into a raster or an error text to compare. Pixel bytes are given in
 * stored order, so with a positive height the bottom row comes first, while row 0 of a raster is
 * the top one. The writer is held to one exact byte layout, and its other output is read back
 * through the reader.
 */
#include "bmp/bmp.h"

#include "messages/failures.h"
#include "platform/errors.h"
#include "support/decode.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Low byte first, as BMP stores its numbers. Bits above the sixteenth are dropped, which lets a
// 32-bit side go into the 16-bit field of a core header.
void put16(Bytes& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The low half goes first, so 0x11223344 is stored as 44 33 22 11.
void put32(Bytes& out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Builds a BMP file field by field, so each test states only what it varies.
struct BmpFile {
    // Chooses the layout in bytes(): 12 writes the core header with its 16-bit sides, any other
    // value the long form. The value is written as given, so a test can also state a size that no
    // header has.
    std::uint32_t header_size = 40;
    std::int32_t width = 1;
    // Negative for a picture stored top row first.
    std::int32_t height = 1;
    std::uint16_t planes = 1;
    std::uint16_t bits = 24;
    std::uint32_t compression = 0;
    std::uint32_t image_size = 0;
    // Written as it stands and not taken from the palette's length, so the two can be made to
    // disagree.
    std::uint32_t used_colours = 0;
    std::optional<BitMasks> masks;  // after a 40-byte header, inside larger ones
    std::vector<ColourEntry> palette;
    std::size_t gap = 0;  // filler bytes between the colour table and the pixels
    std::optional<std::uint32_t> pixel_offset;  // default: where the pixels start
    // Appended unchanged: whoever fills it sees to the row padding.
    Bytes pixels;

    Bytes bytes() const
    {
        // Gathers all that lies between the 14-byte file header and the pixels, so that 14 +
        // info.size() is where the pixels start.
        Bytes info;
        put32(info, header_size);
        // The core header ends after the bit count. Compression, image size, used colours and
        // masks have no place in it, and their values are left out of the file.
        if (header_size == 12) {
            put16(info, static_cast<std::uint32_t>(width));
            put16(info, static_cast<std::uint32_t>(height));
            put16(info, planes);
            put16(info, bits);
        } else {
            put32(info, static_cast<std::uint32_t>(width));
            put32(info, static_cast<std::uint32_t>(height));
            put16(info, planes);
            put16(info, bits);
            put32(info, compression);
            put32(info, image_size);
            // Horizontal and vertical resolution in pixels per metre; 2835 is about 72 per inch.
            // No test here varies them.
            put32(info, 2835);
            put32(info, 2835);
            put32(info, used_colours);
            put32(info, 0);
            // The masks take bytes 40 to 51 counted from the start of the header. With header_size
            // 40 they follow the header as 12 extra bytes; with 52 or more they are part of it,
            // and the resize below fills up the rest, 72 bytes for a 124-byte header. Since that
            // resize takes the larger of the two sizes, it never cuts off masks already written.
            if (masks || header_size > 40) {
                const BitMasks m = masks.value_or(BitMasks{});
                put32(info, m.red);
                put32(info, m.green);
                put32(info, m.blue);
            }
            // Later fields (alpha mask, colour space, profile) are filler here.
            info.resize(std::max<std::size_t>(info.size(), header_size), 0x55);
        }
        for (const ColourEntry& c : palette) {
            info.insert(info.end(), {c.blue, c.green, c.red});
            // Entries are three bytes after a core header and four after the others, so the colour
            // table of a core file is a quarter shorter.
            if (header_size != 12)
                info.push_back(c.reserved);
        }
        // The filler is not zero, so a reader that starts in the gap picks up wrong pixels instead
        // of plausible black ones. It counts as part of info, which puts the default pixel offset
        // behind it.
        info.insert(info.end(), gap, 0x77);

        Bytes file{'B', 'M'};
        put32(file, static_cast<std::uint32_t>(14 + info.size() + pixels.size()));
        put32(file, 0);
        put32(file, pixel_offset.value_or(static_cast<std::uint32_t>(14 + info.size())));
        file.insert(file.end(), info.begin(), info.end());
        file.insert(file.end(), pixels.begin(), pixels.end());
        return file;
    }
};

// Rows as stored, each padded with zeros to 4 bytes.
Bytes stored_rows(std::initializer_list<Bytes> rows)
{
    Bytes out;
    for (const Bytes& row : rows) {
        out.insert(out.end(), row.begin(), row.end());
        // Rounds the whole length up to a multiple of 4. As each earlier row already ended on one,
        // this pads just the row added: 9 bytes become (9 + 3) / 4 * 4 = 12, and 21 become 24.
        out.resize((out.size() + 3) / 4 * 4, 0);
    }
    return out;
}

TBitmap decode(const Bytes& file)
{
    TBitmap raster;
    decode_bmp(file, raster);
    return raster;
}

// Gives the message of the Error, or a text that matches no expected message when decoding
// succeeds, so a caller needs one comparison for both.
std::string decode_error(const Bytes& file)
{
    TBitmap raster;
    try {
        decode_bmp(file, raster);
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

// The members run blue, green, red, reserved, as in a BMP colour table. Olive has three different
// values, so swapped channels show on it too.
constexpr ColourEntry red{0, 0, 255, 0}, green{0, 255, 0, 0}, blue{255, 0, 0, 0};
constexpr ColourEntry white{255, 255, 255, 0}, black{0, 0, 0, 0}, olive{10, 20, 30, 0};

// A 3 × 2 picture: red green blue on top, white black olive below.
BmpFile picture_3x2()
{
    BmpFile f;
    f.width = 3;
    f.height = 2;
    // Each row is 9 bytes of pixels and 3 of padding, 24 bytes in all. The tests that cut the
    // pixel data count on these numbers.
    f.pixels = stored_rows({{255, 255, 255, 0, 0, 0, 10, 20, 30}, {0, 0, 255, 0, 255, 0, 255, 0, 0}});
    return f;
}

void expect_picture_3x2(const TBitmap& raster)
{
    ASSERT_EQ(raster.width(), 3);
    ASSERT_EQ(raster.height(), 2);
    // Top row first, the reverse of the order in the file.
    const ColourEntry expected[2][3] = {{red, green, blue}, {white, black, olive}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(raster.pixel(x, y), expected[y][x]) << "pixel " << x << "," << y;
}

TEST(BmpRead, EveryHeaderVersionReadsTheSamePicture)
{
    // The header's size moves everything behind it: the pixels start at byte 14 + 12 = 26 for the
    // smallest and at 14 + 124 = 138 for the largest.
    for (std::uint32_t size : {12u, 40u, 52u, 56u, 108u, 124u}) {
        SCOPED_TRACE(size);
        BmpFile f = picture_3x2();
        f.header_size = size;
        const TBitmap raster = decode(f.bytes());
        EXPECT_EQ(raster.pixel_format(), PixelFormat::bits24);
        expect_picture_3x2(raster);
    }
}

TEST(BmpRead, CoreHeaderColourEntriesAreThreeBytes)
{
    BmpFile f;
    f.header_size = 12;
    f.bits = 1;
    f.width = 3;
    f.palette = {{1, 2, 3, 0}, {4, 5, 6, 0}};
    // The highest bit is the leftmost pixel, so the three pixels are entries 1, 0 and 1. The core
    // header has no count of used colours; one bit per pixel alone says that the table has two
    // entries, 6 bytes here.
    f.pixels = stored_rows({{0b10100000}});
    const TBitmap raster = decode(f.bytes());
    ASSERT_EQ(raster.pixel_format(), PixelFormat::bits1);
    EXPECT_EQ(raster.colour_table(), f.palette);
    EXPECT_EQ(raster.pixel(0, 0), f.palette[1]);
    EXPECT_EQ(raster.pixel(1, 0), f.palette[0]);
    EXPECT_EQ(raster.pixel(2, 0), f.palette[1]);
}

// Pixel values as the file holds them, low byte first: 0x7C00 becomes 00 7C.
Bytes pack16(std::initializer_list<std::uint16_t> values)
{
    Bytes out;
    for (auto v : values)
        put16(out, v);
    return out;
}

Bytes pack32(std::initializer_list<std::uint32_t> values)
{
    Bytes out;
    for (auto v : values)
        put32(out, v);
    return out;
}

// Every case stores three pixels, each with all bits of one channel set and no others. They must
// come out as full red, green and blue whatever the channel's width, so five set bits have to
// scale to 255, not to 31 or 248.
TEST(BmpRead, BitFieldsAndDefaultMasks)
{
    struct Case {
        const char* name;
        std::uint32_t header_size;
        std::uint16_t bits;
        std::uint32_t compression;
        std::optional<BitMasks> masks;
        Bytes red_green_blue;
        BitMasks expected_masks;
    };
    const BitMasks masks_565{0xF800, 0x07E0, 0x001F};
    // Red sits in bits 8 to 15, where the default 32-bit layout has green. If the wrong masks were
    // applied, the first pixel, 0x0000FF00, would read as green instead of red.
    const BitMasks reversed{0x0000FF00, 0x00FF0000, 0xFF000000};
    const Case cases[] = {
        {"565 after a 40-byte header", 40, 16, 3, masks_565, pack16({0xF800, 0x07E0, 0x001F}), masks_565},
        {"555 after a 40-byte header", 40, 16, 3, masks_555, pack16({0x7C00, 0x03E0, 0x001F}), masks_555},
        {"16 bits uncompressed is 555", 40, 16, 0, std::nullopt, pack16({0x7C00, 0x03E0, 0x001F}), masks_555},
        {"32 bits, masks in a 108-byte header", 108, 32, 3, reversed, pack32({0x0000FF00, 0x00FF0000, 0xFF000000}), reversed},
        {"32 bits, masks in a 56-byte header", 56, 32, 3, reversed, pack32({0x0000FF00, 0x00FF0000, 0xFF000000}), reversed},
        {"32 bits, 565 masks in a 124-byte header", 124, 32, 3, masks_565, pack32({0xF800, 0x07E0, 0x001F}), masks_565},
        {"32 bits uncompressed is 888", 40, 32, 0, std::nullopt, pack32({0xFF0000, 0x00FF00, 0x0000FF}), masks_888},
        // Masks in a large header count only with bit fields.
        {"32 bits uncompressed ignores header masks", 108, 32, 0, reversed, pack32({0xFF0000, 0x00FF00, 0x0000FF}), masks_888},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpFile f;
        f.header_size = c.header_size;
        f.bits = c.bits;
        f.compression = c.compression;
        f.masks = c.masks;
        f.width = 3;
        f.pixels = stored_rows({c.red_green_blue});
        const TBitmap raster = decode(f.bytes());
        // The raster keeps the file's depth and its masks; the reader does not turn the pixels
        // into 24 bits.
        ASSERT_EQ(bits_per_pixel(raster.pixel_format()), c.bits);
        EXPECT_EQ(raster.bit_masks(), c.expected_masks);
        EXPECT_EQ(raster.pixel(0, 0), red);
        EXPECT_EQ(raster.pixel(1, 0), green);
        EXPECT_EQ(raster.pixel(2, 0), blue);
    }
}

TEST(BmpRead, IndexedColourCountFollowsUsedColours)
{
    struct Case {
        std::uint16_t bits;
        std::uint32_t used;
        std::size_t expected;
    };
    // A count of 0 stands for the full table, 2 to the power of the bits. Any other count is the
    // table's length as stored, even 5 at one bit per pixel, where pixels can reach only two
    // entries: reading just two would put the start of the pixels in the wrong place.
    const Case cases[] = {{1, 0, 2}, {4, 0, 16}, {8, 0, 256}, {1, 5, 5}, {4, 5, 5}, {8, 5, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, used " << c.used);
        BmpFile f;
        f.bits = c.bits;
        f.width = 2;
        f.used_colours = c.used;
        // Blue is the entry's own number, so all entries differ, also where the green value wraps:
        // for i = 255, 355 becomes 99.
        for (std::size_t i = 0; i < c.expected; ++i)
            f.palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i + 100), 7, 0});
        // Pixels 1 and 4 (1 and 0 at one bit), so a misplaced table start shows.
        const std::uint8_t second = c.bits == 1 ? 0 : 4;
        // The leftmost pixel is in the highest bits: 0b10000000 gives 1 then 0 at one bit, and
        // 0x14 gives 1 then 4 at four bits.
        f.pixels = c.bits == 1   ? stored_rows({{0b10000000}})
                   : c.bits == 4 ? stored_rows({{static_cast<std::uint8_t>(0x10 | second)}})
                                 : stored_rows({{1, second}});
        const TBitmap raster = decode(f.bytes());
        ASSERT_EQ(bits_per_pixel(raster.pixel_format()), c.bits);
        EXPECT_EQ(raster.colour_table(), f.palette);
        EXPECT_EQ(raster.pixel(0, 0), f.palette[1]);
        EXPECT_EQ(raster.pixel(1, 0), f.palette[second]);
    }
}

TEST(BmpRead, TopDownEqualsBottomUp)
{
    BmpFile bottom_up = picture_3x2();
    BmpFile top_down = picture_3x2();
    // The minus sign only tells the order of the rows. The raster's height must still be 2, and
    // the rows below are the same ones in reverse.
    top_down.height = -2;
    top_down.pixels = stored_rows({{0, 0, 255, 0, 255, 0, 255, 0, 0}, {255, 255, 255, 0, 0, 0, 10, 20, 30}});
    expect_picture_3x2(decode(bottom_up.bytes()));
    expect_picture_3x2(decode(top_down.bytes()));
}

TEST(BmpRead, PixelOffsetIsHonouredWhenItPointsPastTheColourTable)
{
    // 8 bits, two colours, so the table ends at 14 + 40 + 8 = 62.
    struct Case {
        const char* name;
        std::size_t gap;
        std::optional<std::uint32_t> offset;
    };
    // With a gap the stored offset is 62 + 6 = 68 and has to be followed. The other three cannot
    // be right, as 58 and 0 lie before the table's end and 5000 past the file, and there the
    // pixels must be taken from 62, directly behind the table.
    const Case cases[] = {
        {"gap after the table", 6, std::nullopt},
        {"offset inside the table", 0, 58},
        {"offset before the headers end", 0, 0},
        {"offset beyond the file", 0, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpFile f;
        f.bits = 8;
        f.width = 2;
        f.used_colours = 2;
        f.palette = {red, green};
        f.gap = c.gap;
        f.pixel_offset = c.offset;
        f.pixels = stored_rows({{1, 0}});
        const TBitmap raster = decode(f.bytes());
        EXPECT_EQ(raster.pixel(0, 0), green);
        EXPECT_EQ(raster.pixel(1, 0), red);
    }
}

TEST(BmpRead, ShortPixelDataLeavesTheRestZero)
{
    BmpFile f = picture_3x2();
    f.pixels.resize(12 + 2);  // the bottom row and blue, green of the top row's first pixel
    const TBitmap raster = decode(f.bytes());
    EXPECT_EQ(raster.pixel(0, 0), (ColourEntry{0, 0, 0, 0}));
    // The two bytes left of the top row were zero, as red's blue and green are, so the first check
    // cannot tell them from filled-in zeros. New values prove that a partly stored pixel keeps
    // what there is of it.
    f.pixels[12] = 9;
    f.pixels[13] = 8;
    const TBitmap partial = decode(f.bytes());
    EXPECT_EQ(partial.pixel(0, 0), (ColourEntry{9, 8, 0, 0}));
    EXPECT_EQ(partial.pixel(2, 0), black);
    EXPECT_EQ(partial.pixel(2, 1), olive);

    // Even with no pixel data at all the picture keeps its size, and all of it is zero: pixel (0,
    // 1) is white in the full file.
    f.pixels.clear();
    const TBitmap none = decode(f.bytes());
    EXPECT_EQ(none.width(), 3);
    EXPECT_EQ(none.pixel(0, 1), black);
}

TEST(BmpRead, TooSmallImageSizeFieldDoesNotDropRows)
{
    // Some writers count the image size without row padding; the rows are there all the same.
    BmpFile f = picture_3x2();
    // States 18 bytes where the padded rows take 24. Going by the field would leave 6 bytes for
    // the top row and lose its last pixel.
    f.image_size = 9 * 2;
    expect_picture_3x2(decode(f.bytes()));
}

TEST(BmpRead, FileEndingInsideHeadersOrColourTableIsStreamReadError)
{
    BmpFile indexed;
    indexed.bits = 8;
    indexed.used_colours = 2;
    indexed.palette = {red, green};
    indexed.pixels = stored_rows({{1}});
    BmpFile fields;
    fields.bits = 16;
    fields.compression = 3;
    fields.masks = masks_555;
    fields.pixels = stored_rows({{0, 0}});
    BmpFile large = picture_3x2();
    large.header_size = 124;
    BmpFile core;
    core.header_size = 12;
    core.bits = 4;
    core.palette.assign(16, red);
    core.pixels = stored_rows({{0}});

    // The files are held by reference, so they are built before the table of cases and live as
    // long as it does.
    struct Case {
        const char* name;
        const BmpFile& file;
        std::size_t cut;
    };
    // Each cut falls inside a structure that must be there in full. The colour table ends at 14 +
    // 40 + 8 = 62 and is cut at 60; the masks lose blue alone; the core table of 16 * 3 = 48 bytes
    // keeps 46, one byte into its last entry. A file of one byte belongs here too, unlike an empty
    // one, which gives an empty raster.
    const Case cases[] = {
        {"one byte", indexed, 1},
        {"inside the file header", indexed, 10},
        {"before the header size", indexed, 14},
        {"inside the info header", indexed, 30},
        {"inside the colour table", indexed, 14 + 40 + 6},
        {"inside the masks", fields, 14 + 40 + 8},
        {"inside a 124-byte header", large, 14 + 100},
        {"inside a core colour table", core, 14 + 12 + 15 * 3 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = c.file.bytes();
        // The cut has to shorten the file: resize to a larger size would append zeros instead and
        // test something else.
        ASSERT_LT(c.cut, bytes.size());
        bytes.resize(c.cut);
        EXPECT_EQ(decode_error(bytes), "Stream read error");
    }
}

TEST(BmpRead, HeadersThatCannotBeRightAreNotValid)
{
    struct Case {
        const char* name;
        // Changes one valid picture in place, so that a refusal comes from the fields named in the
        // case.
        void (*change)(BmpFile&);
    };
    // Several values are picked for what they do to 32-bit arithmetic: a width of 2^30 at 3 bytes
    // a pixel, 2^30 colours of 4 bytes, which wrap to 0, and INT_MIN, which has no positive
    // counterpart. The case of 300 colours stores all 300, so it is the count that is refused and
    // not a short file.
    const Case cases[] = {
        {"planes 0", [](BmpFile& f) { f.planes = 0; }},
        {"planes 2", [](BmpFile& f) { f.planes = 2; }},
        {"JPEG compression", [](BmpFile& f) { f.compression = 4; }},
        {"PNG compression", [](BmpFile& f) { f.compression = 5; }},
        {"alpha bit fields", [](BmpFile& f) { f.compression = 6; f.bits = 32; }},
        {"bit count 0", [](BmpFile& f) { f.bits = 0; }},
        {"bit count 2", [](BmpFile& f) { f.bits = 2; }},
        {"bit count 64", [](BmpFile& f) { f.bits = 64; }},
        {"header size 20", [](BmpFile& f) { f.header_size = 20; }},
        {"negative width", [](BmpFile& f) { f.width = -1; }},
        {"width 2^30", [](BmpFile& f) { f.width = 1 << 30; }},
        {"height beyond the largest side", [](BmpFile& f) { f.height = TBitmap::max_side + 1; }},
        {"most negative height", [](BmpFile& f) { f.height = INT_MIN; }},
        {"far more pixels than the file holds", [](BmpFile& f) { f.width = 20000; f.height = 20000; f.bits = 8; f.used_colours = 1; }},
        {"300 colours at 8 bits", [](BmpFile& f) { f.bits = 8; f.used_colours = 300; f.palette.assign(300, red); }},
        {"2^30 colours at 24 bits", [](BmpFile& f) { f.used_colours = 1 << 30; }},
        {"bit fields at 24 bits", [](BmpFile& f) { f.compression = 3; f.masks = masks_555; }},
        {"bit fields at 8 bits", [](BmpFile& f) { f.compression = 3; f.bits = 8; f.masks = masks_555; }},
        {"RLE8 at 4 bits", [](BmpFile& f) { f.compression = 1; f.bits = 4; }},
        {"RLE4 at 8 bits", [](BmpFile& f) { f.compression = 2; f.bits = 8; }},
        {"height 0 with an image size", [](BmpFile& f) { f.height = 0; f.image_size = 12; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpFile f = picture_3x2();
        c.change(f);
        // Starts from a good picture, so the check after the failed load has something to find
        // unchanged.
        TBitmap raster = decode(picture_3x2().bytes());
        try {
            decode_bmp(f.bytes(), raster);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "Bitmap image is not valid");
        }
        // A failed load leaves the raster as it was.
        expect_picture_3x2(raster);
    }

    Bytes wrong_signature = picture_3x2().bytes();
    wrong_signature[1] = 'N';
    EXPECT_EQ(decode_error(wrong_signature), "Bitmap image is not valid");
}

TEST(BmpRead, EmptyFileOrSideOfZeroGivesEmptyRaster)
{
    TBitmap raster = decode(picture_3x2().bytes());
    // An empty file is no failure: the raster that held a picture is emptied, where a refused file
    // would have left it alone.
    decode_bmp({}, raster);
    EXPECT_TRUE(raster.empty());

    // The image size field stays 0 here. With height 0 and a size of 12 the file is refused, as
    // tested above.
    for (auto [w, h] : {std::pair{0, 5}, std::pair{4, 0}, std::pair{0, 0}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        BmpFile f;
        f.width = w;
        f.height = h;
        const TBitmap empty = decode(f.bytes());
        EXPECT_TRUE(empty.empty());
    }
}

// Indices of one row of an 8-bit raster, or of a 4-bit one unpacked.
Bytes indices(const TBitmap& raster, std::int32_t y)
{
    Bytes out;
    const std::uint8_t* row = raster.row(y);
    // Reads the stored indices and not colours. At 4 bits the even pixel is the high half of its
    // byte: x = 2 is row[1] >> 4 and x = 3 is row[1] & 0xF.
    for (std::int32_t x = 0; x < raster.width(); ++x)
        out.push_back(raster.pixel_format() == PixelFormat::bits4 ? ((x & 1) ? row[x / 2] & 0xF : row[x / 2] >> 4)
                                                                  : row[x]);
    return out;
}

// A file with run-length data: compression 1 is the 8-bit kind, 2 the 4-bit kind. Entry i of the
// 16 greys has the value i in every channel. The data go in without row padding, as the codes mark
// the ends of lines themselves.
BmpFile rle_file(std::uint32_t compression, std::int32_t width, std::int32_t height, Bytes data)
{
    BmpFile f;
    f.compression = compression;
    f.bits = compression == 1 ? 8 : 4;
    f.width = width;
    f.height = height;
    f.used_colours = 16;
    for (std::uint8_t i = 0; i < 16; ++i)
        f.palette.push_back({i, i, i, 0});
    // Taken before the next line moves the data away.
    f.image_size = static_cast<std::uint32_t>(data.size());
    f.pixels = std::move(data);
    return f;
}

TEST(BmpRead, RunLength8)
{
    const Bytes data = {
        0x03, 0x05, 0x00, 0x03, 0x07, 0x08, 0x09, 0x00, 0x00, 0x00,  // run, odd absolute run + pad, end of line
        0x02, 0x0A, 0x00, 0x02, 0x01, 0x01, 0x01, 0x0B, 0x00, 0x00,  // run, delta right 1 and up 1, run, end of line
        0x08, 0x0C, 0x00, 0x00,                                      // a run longer than the row is clipped
        0x01, 0x0D, 0x00, 0x01, 0x06, 0x0E,                          // end of bitmap: the last run is never drawn
    };
    const BmpFile f = rle_file(1, 6, 5, data);
    // The codes draw from the bottom, so the first line lands in row 4. In row 3 the run ends at x
    // = 2; the delta then moves to x = 3 in row 2, where the single 11 is drawn. Pixels that the
    // delta passes over stay 0.
    const TBitmap raster = decode(f.bytes());
    ASSERT_EQ(raster.pixel_format(), PixelFormat::bits8);
    EXPECT_EQ(raster.colour_table(), f.palette);
    EXPECT_EQ(indices(raster, 0), (Bytes{13, 0, 0, 0, 0, 0}));
    EXPECT_EQ(indices(raster, 1), (Bytes{12, 12, 12, 12, 12, 12}));
    EXPECT_EQ(indices(raster, 2), (Bytes{0, 0, 0, 11, 0, 0}));
    EXPECT_EQ(indices(raster, 3), (Bytes{10, 10, 0, 0, 0, 0}));
    EXPECT_EQ(indices(raster, 4), (Bytes{5, 5, 5, 7, 8, 9}));
}

TEST(BmpRead, RunLength4)
{
    const Bytes data = {
        0x03, 0x12, 0x00, 0x03, 0x34, 0x50, 0x00, 0x00,        // run 1 2 1, absolute 3 4 5, end of line
        0x00, 0x05, 0x67, 0x89, 0xA0, 0x00, 0x02, 0xBC,        // absolute of five (3 bytes + pad), run B C
        0x00, 0x01,                                            // end of bitmap
    };
    // A run alternates between the two halves of its byte: 03 12 gives 1, 2, 1. Absolute data pad
    // to an even number of bytes, so three pixels in two bytes need none and five in three bytes
    // need one. The lower row is coded for 6 of its 7 pixels and keeps a 0 at the end.
    const TBitmap raster = decode(rle_file(2, 7, 2, data).bytes());
    ASSERT_EQ(raster.pixel_format(), PixelFormat::bits4);
    EXPECT_EQ(indices(raster, 0), (Bytes{6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(indices(raster, 1), (Bytes{1, 2, 1, 3, 4, 5, 0}));
}

// Only pixel data that ends before the last pixel is filled in; the last
// row's padding and an end-of-bitmap after the last row are not needed.
TEST(BmpRead, TheReaderSaysWhenItFilledInWhatTheFileLacks)
{
    const Bytes two_rows = {0x02, 0x05, 0x00, 0x00, 0x02, 0x06, 0x00, 0x00};  // run, end of line, twice
    Bytes with_end = two_rows;
    with_end.insert(with_end.end(), {0x00, 0x01});
    // For the plain picture the last pixel ends at byte 12 + 9 = 21 of 24. Keeping 21 loses only
    // padding, while keeping 20 loses the last pixel's red and must be reported.
    const struct {
        const char* what;
        BmpFile file;
        std::size_t kept;  // of its pixel bytes
        bool filled_in;
    } cases[] = {
        {"whole", picture_3x2(), 24, false},
        {"without the last row's padding", picture_3x2(), 21, false},
        {"a byte short", picture_3x2(), 20, true},
        {"run-length coded to its end of bitmap", rle_file(1, 2, 2, with_end), with_end.size(), false},
        {"run-length coded to the end of its last row", rle_file(1, 2, 2, two_rows), two_rows.size(), false},
        {"run-length coded and cut in its last row", rle_file(1, 2, 2, two_rows), 6, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BmpFile f = c.file;
        f.pixels.resize(c.kept);
        const Bytes file = f.bytes();
        const auto reader = BmpCodec().open(file, {});
        // The rows are read before the flag is asked for: whether run-length data reach the end
        // shows only while following the codes.
        whole_picture(*reader);
        EXPECT_EQ(reader->header().incomplete, c.filled_in);
    }
}

// Codes that point outside the picture, or stop halfway, are no error: what falls inside is drawn
// and the rest is dropped. After a delta to x = 9 in a row of 4, a run draws nothing, and two
// literals of a promised five are kept.
TEST(BmpRead, RunLengthDataThatLeavesTheImageIsClipped)
{
    struct Case {
        const char* name;
        Bytes data;
        Bytes bottom_row;
        // Blank unless a case says otherwise, so every case also checks that nothing spilled into
        // the other row.
        Bytes top_row = {0, 0, 0, 0};
    };
    const Case cases[] = {
        {"run past the end of the last row in memory", {0x09, 0x05}, {5, 5, 5, 5}},
        {"run past the row end does not spill over", {0x00, 0x00, 0x09, 0x06}, {0, 0, 0, 0}, {6, 6, 6, 6}},
        {"absolute run past the row end", {0x00, 0x06, 1, 2, 3, 4, 5, 6}, {1, 2, 3, 4}},
        {"run after a delta past the row end", {0x00, 0x02, 0x09, 0x00, 0x02, 0x07}, {0, 0, 0, 0}},
        {"delta past the last row", {0x01, 0x03, 0x00, 0x02, 0x00, 0x09, 0x02, 0x07}, {3, 0, 0, 0}},
        {"lines past the last row", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x01}, {0, 0, 0, 0}},
        {"data ends inside an absolute run", {0x00, 0x05, 1, 2}, {1, 2, 0, 0}},
        {"data ends inside a delta", {0x01, 0x02, 0x00, 0x02, 0x01}, {2, 0, 0, 0}},
        {"no end of bitmap", {0x02, 0x03}, {3, 3, 0, 0}},
        {"no data", {}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TBitmap raster = decode(rle_file(1, 4, 2, c.data).bytes());
        // Raster row 1 is the bottom row, the one coded first, and the last in memory. An
        // unclipped run there would leave the raster, whereas one in row 0 would run on into row
        // 1.
        EXPECT_EQ(indices(raster, 1), c.bottom_row);
        EXPECT_EQ(indices(raster, 0), c.top_row);
    }
}

TEST(BmpRead, PixelLimitBoundsRunLengthImagesFromTheHeader)
{
    // A few bytes of run-length data may describe a large picture; only the
    // run's pixel limit bounds it, and the header tells it before any pixel.
    const BmpCodec codec;
    RunSettings settings;
    settings.max_megapixels = 1;
    // Fixed, because the message is compared word for word below.
    settings.language = Language::english;
    // 800 x 1000 and its half take the limit exactly.
    for (const auto& [width, refused] : {std::pair{1001, true}, std::pair{800, false}}) {
        const Bytes file = rle_file(1, width, 1000, {0x00, 0x01}).bytes();
        // Opening succeeds for the larger picture as well and gives its width; the refusal comes
        // from resized_picture.
        const auto reader = codec.open(file, {});
        EXPECT_EQ(reader->header().width, width);
        PixelPool pixels(1'000'000);
        try {
            const TBitmap result = resized_picture(*reader, settings, pixels);
            EXPECT_FALSE(refused);
            EXPECT_EQ(result.width(), width / 2);
        } catch (const Error& e) {
            EXPECT_TRUE(refused);
            EXPECT_EQ(e.cause(), make_error_code(EngineFailure::picture_too_large));
            EXPECT_STREQ(e.what(), "The picture is too large: 1001 x 1000 pixels, more than 1 megapixels");
        }
    }
}

// Bytes 1 to 9 in the top row and 11 to 19 in the bottom one, no two alike, so any misplaced byte
// shows in the file.
TBitmap raster_3x2()
{
    TBitmap raster;
    raster.allocate(PixelFormat::bits24, 3, 2);
    for (std::int32_t y = 0; y < 2; ++y)
        for (std::size_t i = 0; i < 9; ++i)
            raster.row(y)[i] = static_cast<std::uint8_t>(10 * y + i + 1);
    return raster;
}

TEST(BmpWrite, LayoutOfA3x2Image)
{
    // The pixels start at 14 + 40 = 54. Two rows of 12 bytes make the image size 24 and the file
    // size 78.
    Bytes expected = {'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
                      40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,
                      24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Bottom row first, each 9 pixel bytes and 3 zero bytes.
    expected.insert(expected.end(), {11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0});
    expected.insert(expected.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0});
    EXPECT_EQ(encode_bmp(raster_3x2()), expected);
}

TEST(BmpWrite, RoundTripsThroughTheReader)
{
    TBitmap original;
    original.allocate(PixelFormat::bits24, 5, 3);
    // A row has 15 bytes of pixels, and what the stride adds is set to zero. The largest value is
    // 37 * 2 + 11 * 14 = 228, so none wraps, and the comparison below leaves out the padding.
    for (std::int32_t y = 0; y < 3; ++y)
        for (std::size_t i = 0; i < original.stride(); ++i)
            original.row(y)[i] = i < 15 ? static_cast<std::uint8_t>(37 * y + 11 * i) : 0;
    const TBitmap copy = decode(encode_bmp(original));
    ASSERT_EQ(copy.pixel_format(), PixelFormat::bits24);
    ASSERT_EQ(copy.height(), 3);
    for (std::int32_t y = 0; y < 3; ++y)
        EXPECT_EQ(std::memcmp(copy.row(y), original.row(y), 15), 0) << "row " << y;

    // Other formats are written as 24 bits, without touching the raster itself.
    BmpFile indexed;
    indexed.bits = 4;
    indexed.width = 3;
    indexed.used_colours = 3;
    indexed.palette = {red, green, olive};
    // The halves of 0x21 are entries 2 and 1, and the next byte gives entry 0, so the pixels are
    // olive, green and red: the table in reverse.
    indexed.pixels = stored_rows({{0x21, 0x00}});
    const TBitmap four_bit = decode(indexed.bytes());
    const TBitmap converted = decode(encode_bmp(four_bit));
    EXPECT_EQ(four_bit.pixel_format(), PixelFormat::bits4);
    ASSERT_EQ(converted.pixel_format(), PixelFormat::bits24);
    EXPECT_EQ(converted.pixel(0, 0), olive);
    EXPECT_EQ(converted.pixel(1, 0), green);
    EXPECT_EQ(converted.pixel(2, 0), red);
}

TEST(BmpFiles, SaveAndLoad)
{
    test::TempDir dir;
    const std::string path = dir.file("a.bmp");
    const BmpCodec codec;
    ByteSink sink;
    codec.encode(raster_3x2(), {}, {}, sink);
    // The codec with default options and the plain function must give the same bytes.
    EXPECT_EQ(sink.take(), encode_bmp(raster_3x2()));
    save_bmp_file(raster_3x2(), path);
    TBitmap loaded = test::decode_file(codec, path).raster;
    EXPECT_EQ(loaded.pixel(2, 1), (ColourEntry{17, 18, 19, 0}));

    // A raster without pixels empties the file and writes nothing.
    TBitmap empty;
    empty.allocate(PixelFormat::bits24, 0, 4);
    // The path still holds the picture saved above. A size of 0 afterwards shows that the old
    // content was dropped, and reading the file back gives an empty raster again.
    save_bmp_file(empty, path);
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    EXPECT_TRUE(test::decode_file(codec, path).raster.empty());

    // The folder does not exist, so the file can be neither created nor opened, and each direction
    // has to report its own message with the path.
    const std::string missing = dir.file("no/such/b.bmp");
    try {
        save_bmp_file(raster_3x2(), missing);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.what(), cannot_create_file_text(missing));
    }
    try {
        load_bmp_file(missing, loaded);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.what(), cannot_open_file_text(missing));
    }
}

}  // namespace
}  // namespace fv
