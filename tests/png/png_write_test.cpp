/*
 * Checks the PNG writer by writing small synthetic rasters and then either decoding the result
 * again or taking it apart chunk by chunk. Rasters go in through WritePngToBytes,
 * WritePngFromRaster, TPngImage or PngCodec::encode. They come back through the matching readers,
 * and the helpers in the test namespace look at the raw chunks without decoding pixels. The tests
 * also fix which rasters and texts are refused, that a refusal leaves files on disk as they were,
 * and that reading and writing can run on several threads at the same time.
 */
#include "png/png_codec.h"
#include "png/png_image.h"
#include "png/png_io.h"
#include "run/file_job.h"

#include "png_maker.h"
#include "support/icc_profile.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fv {
namespace {

// The reader returned by open is a temporary that lives until the end of the full expression, so
// whole_picture finishes before it is destroyed. The bytes behind the span must stay alive for the
// whole call.
TBitmap decoded(const PngCodec& codec, std::span<const std::uint8_t> file)
{
    return whole_picture(*codec.open(file, {}));
}

// Gives the three channels different formulas, so that swapped channels, shifted columns or
// exchanged rows change the picture. The casts wrap modulo 256: at x = 9, y = 3 the bytes are 282
// - 256 = 26, then 51, then 9 ^ 15 = 6. A raster of 1 × 1 is plain black, as x and y are both 0.
TBitmap pattern_raster(std::int32_t width, std::int32_t height)
{
    TBitmap raster;
    raster.allocate(PixelFormat::bits24, width, height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint8_t* p = raster.row(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(x * 31 + y);
            p[1] = static_cast<std::uint8_t>(y * 17);
            p[2] = static_cast<std::uint8_t>(x ^ (y * 5));
        }
    return raster;
}

// Sizes are compared first, so that the loop does not ask b for a pixel outside it. A failed
// ASSERT leaves only this helper, and the calling test goes on. Pixel formats are not compared,
// which lets an 8-bit raster with a palette be matched with whatever format the reader returns.
void expect_same_pixels(const TBitmap& a, const TBitmap& b)
{
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    for (std::int32_t y = 0; y < a.height(); ++y)
        for (std::int32_t x = 0; x < a.width(); ++x)
            ASSERT_EQ(a.pixel(x, y), b.pixel(x, y)) << x << "," << y;
}

// Keeps file order and repetitions, so comparing the result with a list also checks the order of
// the chunks and that there are no others.
std::vector<std::string> chunk_types(const std::vector<std::uint8_t>& file)
{
    std::vector<std::string> types;
    for (const auto& chunk : test::list_chunks(file))
        types.push_back(chunk.type);
    return types;
}

// A round trip alone would also pass if writer and reader both forgot to swap red and blue,
// because the two mistakes cancel out. The second half therefore looks at the rows of a TPngImage,
// which keep the order of the file.
TEST(PngWrite, RoundTripOfA24BitRasterKeepsEveryPixel)
{
    const TBitmap raster = pattern_raster(13, 7);
    TBitmap back;
    ReadPngBytesIntoRaster(back, WritePngToBytes(raster), true);
    expect_same_pixels(raster, back);

    // The file holds red, green, blue where the raster holds blue, green, red.
    TBitmap one;
    one.allocate(PixelFormat::bits24, 1, 1);
    // Three different values, so that every exchange of two channels shows: the 0x11 at index 0
    // has to turn up at index 2.
    one.row(0)[0] = 0x11, one.row(0)[1] = 0x22, one.row(0)[2] = 0x33;
    TPngImage image;
    image.LoadPngStream(WritePngToBytes(one));
    EXPECT_EQ(image.row(0)[0], 0x33);
    EXPECT_EQ(image.row(0)[1], 0x22);
    EXPECT_EQ(image.row(0)[2], 0x11);
}

TEST(PngWrite, FileOfOnePixelHasHeaderDataTimeAndEnd)
{
    TBitmap raster = pattern_raster(1, 1);
    // The two clock readings enclose the write, and the time stored in the file is held against
    // them at the end.
    const std::time_t before = std::time(nullptr);
    const auto file = WritePngToBytes(raster);
    const std::time_t after = std::time(nullptr);

    // The fixed eight-byte signature that starts every PNG file. This is an ASSERT because the
    // offsets used below count from it.
    ASSERT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 8),
              (std::vector<std::uint8_t>{137, 80, 78, 71, 13, 10, 26, 10}));
    const auto chunks = test::list_chunks(file);
    // An ASSERT, as chunks[1] and chunks[2] are indexed below. The header data starts at byte 16,
    // after 8 bytes of signature, 4 of length and 4 of type, and its 13 bytes end before byte 29.
    // In the same way offset + 8 is the first data byte of a chunk, and offset + 9 the second byte
    // of the zlib header, whose top two bits hold the level class.
    ASSERT_EQ(chunk_types(file), (std::vector<std::string>{"IHDR", "IDAT", "tIME", "IEND"}));
    // IHDR: 1 × 1, depth 8, RGB, compression 0, filter 0, no interlace.
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 16, file.begin() + 29),
              (std::vector<std::uint8_t>{0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0}));
    // zlib records levels 2 to 5 as "fast"; the default level 6 would differ.
    EXPECT_EQ(file[chunks[1].offset + 9] >> 6, 1);

    // tIME holds the local time of writing.
    const std::uint8_t* t = &file[chunks[2].offset + 8];
    // The chunk stores the full year in two bytes, high byte first, and counts months from 1,
    // while std::tm counts years from 1900 and months from 0. The bytes 0x07 0xE8 are 2024 and
    // become 124.
    std::tm local{};
    local.tm_year = ((t[0] << 8) | t[1]) - 1900;
    local.tm_mon = t[2] - 1;
    local.tm_mday = t[3];
    local.tm_hour = t[4];
    local.tm_min = t[5];
    local.tm_sec = t[6];
    // A negative value lets mktime find out whether daylight saving time applies. With 0, a stamp
    // written in summer would come out an hour off in zones that change their clocks.
    local.tm_isdst = -1;
    const std::time_t stamp = std::mktime(&local);
    EXPECT_GE(stamp, before - 1);
    EXPECT_LE(stamp, after + 1);
}

// In the decompressed data a filter byte stands before the samples of its row: 0 is None, 1 Sub, 2
// Up, 3 Average and 4 Paeth. The test inflates the image data itself and reads those bytes, since
// decoded pixels do not tell which filter was used.
TEST(PngWrite, RowsAreFilteredWithNoneSubOrUpOnly)
{
    // A smooth gradient, where libpng would otherwise pick Average or Paeth.
    TBitmap raster;
    raster.allocate(PixelFormat::bits24, 64, 64);
    for (std::int32_t y = 0; y < 64; ++y)
        for (std::int32_t x = 0; x < 64 * 3; ++x)
            raster.row(y)[x] = static_cast<std::uint8_t>(x + 3 * y + (x * y) / 50);
    const auto file = WritePngToBytes(raster);
    // The image data may be split over several IDAT chunks that together form one zlib stream, so
    // their contents are joined in file order before inflating.
    std::vector<std::uint8_t> compressed;
    for (const auto& chunk : test::list_chunks(file))
        if (chunk.type == "IDAT")
            compressed.insert(compressed.end(), file.begin() + static_cast<std::ptrdiff_t>(chunk.offset) + 8,
                              file.begin() + static_cast<std::ptrdiff_t>(chunk.offset + 8 + chunk.length));
    // 64 rows of one filter byte and 192 sample bytes, 12352 in all.
    std::vector<std::uint8_t> rows(64 * (1 + 64 * 3));
    // Goes in as the capacity of the buffer and comes out as the number of bytes inflated. Longer
    // data makes uncompress fail, and shorter data is caught by the comparison of the sizes.
    uLongf size = rows.size();
    ASSERT_EQ(uncompress(rows.data(), &size, compressed.data(), compressed.size()), Z_OK);
    ASSERT_EQ(size, rows.size());
    bool filtered = false;
    for (std::size_t y = 0; y < 64; ++y) {
        const std::uint8_t filter = rows[y * (1 + 64 * 3)];
        EXPECT_LE(filter, 2) << "row " << y;
        filtered = filtered || filter != 0;
    }
    // The upper bound alone would also hold if no row were filtered, so at least one row must have
    // a filter other than None.
    EXPECT_TRUE(filtered);
}

// The colour type is byte 25 of the file: the header data starts at 16, with four bytes of width,
// four of height and one of depth before it. Type 0 is gray and goes without a PLTE chunk, type 3
// is indexed and needs one before IDAT.
TEST(PngWrite, EightBitRasterIsGrayUnlessItsPaletteIsNot)
{
    std::vector<ColourEntry> ramp;
    for (int i = 0; i < 256; ++i)
        ramp.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 0});
    // Three entries are enough, because the index bytes written below are (x + y) % 3 and so stay
    // within 0 to 2.
    const std::vector<ColourEntry> colours{{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}};
    struct Case {
        const char* name;
        std::vector<ColourEntry> table;
        int colour_type;
        std::vector<std::string> chunks;
    };
    const std::vector<Case> cases{
        {"gray ramp", ramp, 0, {"IHDR", "IDAT", "tIME", "IEND"}},
        {"no palette", {}, 0, {"IHDR", "IDAT", "tIME", "IEND"}},
        {"colours", colours, 3, {"IHDR", "PLTE", "IDAT", "tIME", "IEND"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap raster;
        raster.allocate(PixelFormat::bits8, 3, 2);
        raster.set_colour_table(c.table);
        for (std::int32_t y = 0; y < 2; ++y)
            for (std::int32_t x = 0; x < 3; ++x)
                raster.row(y)[x] = static_cast<std::uint8_t>((x + y) % 3);
        const auto file = WritePngToBytes(raster);
        EXPECT_EQ(file[25], c.colour_type);
        EXPECT_EQ(chunk_types(file), c.chunks);

        // The palette case must give back the looked-up colours. In the gray cases the index
        // itself is the level: the pixel at (2, 0) has index 2 and is read as 2, 2, 2.
        TBitmap back;
        ReadPngBytesIntoRaster(back, file, true);
        if (c.colour_type == 3)
            expect_same_pixels(raster, back);
        else  // index bytes stored as gray levels
            EXPECT_EQ(back.pixel(2, 0), (ColourEntry{2, 2, 2, 0}));
    }
}

// Tries each raster on a path that does not exist and on one that holds three bytes. The first
// must not appear and the second must keep its bytes, which holds only if the raster is checked
// before the file is opened. The empty rasters use 8 and 24 bits, formats the writer accepts, so
// that the missing side is what gets them refused.
TEST(PngWrite, UnsupportedOrEmptyRastersAreRefusedBeforeAFileIsCreated)
{
    test::TempDir dir;
    const std::string existing = dir.file("existing.png");
    test::write_file(existing, std::vector<std::uint8_t>{1, 2, 3});
    struct Case {
        const char* name;
        PixelFormat format;
        std::int32_t width, height;
        PngFailure cause;
    };
    const std::vector<Case> cases{
        {"1 bit", PixelFormat::bits1, 2, 2, PngFailure::unsupported_format},
        {"4 bit", PixelFormat::bits4, 2, 2, PngFailure::unsupported_format},
        {"16 bit", PixelFormat::bits16, 2, 2, PngFailure::unsupported_format},
        {"32 bit", PixelFormat::bits32, 2, 2, PngFailure::unsupported_format},
        {"no width", PixelFormat::bits24, 0, 5, PngFailure::empty_image},
        {"no height", PixelFormat::bits8, 5, 0, PngFailure::empty_image},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap raster;
        raster.allocate(c.format, c.width, c.height);
        const std::string fresh = dir.file("fresh.png");
        for (const std::string& path : {fresh, existing}) {
            try {
                WritePngFromRaster(raster, path);
                ADD_FAILURE() << "written";
            } catch (const Error& error) {
                EXPECT_EQ(error.cause(), make_error_code(c.cause));
            }
        }
        EXPECT_FALSE(std::filesystem::exists(fresh));
        EXPECT_EQ(test::read_file(existing), (std::vector<std::uint8_t>{1, 2, 3}));
    }
}

TEST(PngWrite, FilesThroughThePathAndTheCodec)
{
    test::TempDir dir;
    const TBitmap raster = pattern_raster(5, 4);
    const PngCodec codec;
    ByteSink sink;
    codec.encode(raster, {}, {}, sink);
    expect_same_pixels(raster, decoded(codec, sink.bytes()));

    const std::string unwritable = dir.file("no/such/folder.png");
    // The first path fails on opening, because its folder does not exist. On Linux /dev/full can
    // be opened but reports a full disk on writing, so that failure has to be noticed at the
    // write, the flush or the close. Both must end in the same error with the path in its text.
    for (const std::string& path : {unwritable, std::string("/dev/full")}) {
        SCOPED_TRACE(path);
        try {
            WritePngFromRaster(raster, path);
            ADD_FAILURE() << "written";
        } catch (const Error& error) {
            EXPECT_EQ(error.cause(), make_error_code(IoFailure::cannot_create));
            EXPECT_EQ(std::string(error.what()), "Cannot create file " + path);
        }
    }
}

// The setters are called as title, software, description, author, yet the file holds author,
// software, title: the order belongs to the writer and not to the calls. The description consists
// of white space only and gets no chunk, which leaves three tEXt chunks for four calls.
TEST(PngWrite, TextsAreWrittenWhenSetInTheirOrderAndLongOnesAreRefused)
{
    TPngImage image;
    image.TakeFromRaster(pattern_raster(2, 2));
    image.set_title("T");
    image.set_software("S");
    image.set_description(" \t\r\n");
    image.set_author("A");
    const auto file = image.SavePngBytes();
    EXPECT_EQ(chunk_types(file), (std::vector<std::string>{"IHDR", "tEXt", "tEXt", "tEXt", "IDAT", "tIME", "IEND"}));
    TPngImage back;
    back.LoadPngStream(file);
    EXPECT_EQ(back.text_list(), (std::vector<std::string>{"Author=A", "Software=S", "Title=T"}));

    // A text beyond one 8193-byte write request, which the run never writes.
    image.set_author(std::string(9000, 'a'));
    try {
        image.SavePngBytes();
        ADD_FAILURE() << "written";
    } catch (const Error& error) {
        EXPECT_EQ(error.cause(), make_error_code(PngFailure::buffer_override));
        EXPECT_EQ(std::string(error.what()), "Buffer override: needed 9000");
    }
}

// Follows metadata through a read and a write. The source comes from make_png and the result is
// examined with png_metadata, so the codec's reader and writer are held against something other
// than each other.
TEST(PngWrite, ColourProfileExifAndTextsAreReadAndWrittenBack)
{
    test::PngPicture picture;
    picture.width = 4;
    picture.height = 2;
    picture.samples.assign(4 * 2 * 3, 90);
    picture.icc_profile = test::test_icc_profile(400);
    picture.exif = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0};
    picture.texts = {{"Comment", "plain"}};
    // XMP longer than one write request: it goes compressed rather than failing.
    const std::string xmp = "<x:xmpmeta>" + std::string(9000, ' ') + "</x:xmpmeta>";
    picture.international_texts = {{"XML:com.adobe.xmp", xmp}, {"Title", "Größe"}};
    const std::vector<std::uint8_t> source = test::make_png(picture);

    const PngCodec codec;
    const auto reader = codec.open(source, {});
    const TBitmap raster = whole_picture(*reader);
    const PhotoMetadata& metadata = reader->header().metadata;
    EXPECT_EQ(metadata.icc_profile, picture.icc_profile);
    EXPECT_EQ(metadata.icc_name, "test profile");
    EXPECT_EQ(metadata.exif, picture.exif);
    EXPECT_EQ(metadata.xmp, xmp);
    // The XMP packet is a text chunk in the file but is delivered in its own field, so only two
    // texts remain here. The last member tells the international text from the plain one, and both
    // come in the order plain, then international.
    EXPECT_EQ(metadata.texts, (std::vector<PhotoText>{{"Comment", "plain", false}, {"Title", "Größe", true}}));

    ByteSink sink;
    // The carried value of the header goes back in beside the metadata, as a caller that saves an
    // edited picture would pass it.
    codec.encode(raster, reader->header().carried, {metadata}, sink);
    const std::vector<std::uint8_t> file = sink.take();
    const test::PngMetadata written = test::png_metadata(file);
    EXPECT_EQ(written.icc_profile, picture.icc_profile);
    EXPECT_EQ(written.exif, picture.exif);
    // In the written file the XMP packet stands before the other texts, which keep their order.
    EXPECT_EQ(written.texts, (std::vector<std::pair<std::string, std::string>>{
                                 {"XML:com.adobe.xmp", xmp}, {"Comment", "plain"}, {"Title", "Größe"}}));
    expect_same_pixels(raster, decoded(codec, file));

    // sRGB stands for itself when there is no profile.
    PhotoMetadata srgb;
    srgb.srgb_intent = 1;
    ByteSink with_srgb;
    codec.encode(raster, {}, {srgb}, with_srgb);
    EXPECT_EQ(test::png_metadata(with_srgb.take()).srgb_intent, 1);

    // Nothing to carry: the chunks are those the writer always wrote.
    ByteSink plain;
    codec.encode(raster, {}, {}, plain);
    EXPECT_EQ(chunk_types(plain.take()), (std::vector<std::string>{"IHDR", "IDAT", "tIME", "IEND"}));
}

// Eight threads run twenty rounds each of a good round trip followed by a failing read, so error
// handling on one thread overlaps with decoding on others. State shared between calls could show
// as wrong pixels or as a wrong message.
TEST(PngWrite, ReadsAndWritesRunOnSeveralThreadsAtOnce)
{
    auto broken = WritePngToBytes(pattern_raster(40, 30));
    // 24 bytes are the signature, the length and type of the header chunk, and width and height;
    // the file breaks off before the bit depth.
    broken.resize(24);  // inside the header
    // Each thread writes only to its own element and the vector keeps its size while they run, so
    // no lock is needed. The main thread does the reporting.
    std::vector<std::string> failures(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < failures.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                // Widths run from 40 to 47 by thread, so a picture that ended up on another thread
                // has the wrong width. The pixel (39, 29) lies inside all of these sizes.
                const TBitmap raster = pattern_raster(40 + static_cast<std::int32_t>(t), 30);
                TBitmap back;
                ReadPngBytesIntoRaster(back, WritePngToBytes(raster), true);
                if (back.width() != raster.width() || !(back.pixel(39, 29) == raster.pixel(39, 29)))
                    failures[t] = "wrong pixels";
                try {
                    ReadPngBytesIntoRaster(back, broken, true);
                    failures[t] = "decoded a broken file";
                } catch (const Error& error) {
                    if (std::string(error.what()) != "Stream read error")
                        failures[t] = error.what();
                }
            }
        });
    // The threads refer to local variables and write to failures, so they must all have ended
    // before the vector is read.
    for (auto& thread : threads)
        thread.join();
    for (const auto& failure : failures)
        EXPECT_EQ(failure, "");
}

}  // namespace
}  // namespace fv
