/*
 * Checks the JPEG codec against libjpeg itself: the tests code small generated pictures with
 * libjpeg, pass them through the codec from memory or a temporary folder, and compare pixels,
 * markers or error codes. Decoding yields a raster and a header, and the header's carried part and
 * metadata go back into encode, since the codec is expected to keep nothing between calls.
 * Resizing is measured against a decode of the whole picture followed by a stretch. The rest
 * covers palette displays, faster shrinking, broken input and damaged colour profiles.
 */
#include "jpeg/jpeg_codec.h"

#include "jpeg/jpeg_errors.h"
#include "jpeg/jpeg_image.h"
#include "jpeg/libjpeg_helpers.h"
#include "pixels/halftone_stretch.h"
#include "support/decode.h"
#include "support/failure.h"
#include "support/icc_profile.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <jerror.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>

namespace fv {
namespace {

using test::decode_file;
using test::fixed_size;
using test::libjpeg_decode;
using test::libjpeg_encode;
using test::ramp_pixels;
using test::read_file;
using test::TempDir;
using test::failure_of;
using test::write_file;

// A height of 30 is no multiple of 8, so the last row of blocks is only partly used.
constexpr int W = 40;
constexpr int H = 30;

TEST(JpegCodec, FilesRoundTripAndTheOutputFollowsItsSourcesProgression)
{
    TempDir dir;
    write_file(dir.file("p.jpg"), libjpeg_encode(W, H, ramp_pixels(W, H), {.progressive = true}));
    write_file(dir.file("b.jpeg"), libjpeg_encode(W, H, ramp_pixels(W, H)));
    const JpegCodec codec;
    // Decoded first, encoded later: each result follows its own source.
    std::vector<test::Decoded> decoded;
    // A baseline file between two progressive ones, all decoded before the first is encoded. A
    // codec that remembered its latest source would write the middle one as progressive.
    for (const char* name : {"p.jpg", "b.jpeg", "p.jpg"})
        decoded.push_back(decode_file(codec, dir.file(name)));
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        SCOPED_TRACE(i);
        const TBitmap& raster = decoded[i].raster;
        EXPECT_EQ(raster.pixel_format(), PixelFormat::bits24);
        EXPECT_EQ(raster.width(), W);
        EXPECT_EQ(raster.height(), H);
        ByteSink sink;
        // What the encoder learns about the source comes in through carried alone.
        codec.encode(raster, decoded[i].header.carried, {}, sink);
        const auto written = libjpeg_decode(sink.take());
        // Only the second file in the list is baseline; several scans in the output are the sign
        // of a progressive one.
        const char* name = i == 1 ? "b" : "p";
        EXPECT_EQ(written.multiple_scans, name[0] == 'p');
        EXPECT_EQ(written.width, W);
        EXPECT_EQ(written.components, 3);
    }
}

TEST(JpegCodec, AProgressiveFileIsLetGoOnceItsScansAreInABaselineOneNever)
{
    const JpegCodec codec;
    for (const bool progressive : {true, false}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const std::vector<std::uint8_t> file = libjpeg_encode(W, H, ramp_pixels(W, H), {.progressive = progressive});
        // Decoded from an untouched copy, to have pixels to compare with once the other bytes are
        // spoilt.
        const TBitmap expected = test::decode_bytes(codec, file).raster;
        // Spoilt the moment it is let go: a read after that would show.
        std::vector<std::uint8_t> bytes = file;
        // The reader works on these bytes while it decodes, so they have to outlive it.
        const auto reader = codec.open(bytes, {});
        bool let_go = false;
        // Called when the reader no longer needs the file. A baseline picture is decoded as its
        // data is read, so there the call must not come at all.
        reader->when_file_read([&] {
            let_go = true;
            std::fill(bytes.begin(), bytes.end(), std::uint8_t{0xAA});
        });
        const TBitmap decoded = whole_picture(*reader);
        EXPECT_EQ(let_go, progressive);
        // The spoilt bytes must not be taken for a file that ends early.
        EXPECT_FALSE(reader->header().incomplete);
        ASSERT_EQ(decoded.height(), H);
        // Three bytes a pixel are compared and nothing beyond, so padding at the end of a row does
        // not matter.
        for (std::int32_t y = 0; y < H; ++y)
            ASSERT_EQ(std::memcmp(decoded.row(y), expected.row(y), static_cast<std::size_t>(W) * 3), 0) << y;
    }
}

TEST(JpegCodec, PaletteDisplayDecodesColourTo236Colours)
{
    TempDir dir;
    constexpr int width = 200, height = 150;
    // Larger than the usual picture, because 40 x 30 has few pixels to spread over more than 236
    // colours.
    write_file(dir.file("a.jpg"), libjpeg_encode(width, height, ramp_pixels(width, height)));
    for (const int display : {8, 24}) {
        const JpegCodec codec(CodecContext{display});
        const TBitmap raster = decode_file(codec, dir.file("a.jpg")).raster;
        std::set<std::uint32_t> colours;
        for (std::int32_t y = 0; y < raster.height(); ++y)
            for (std::int32_t x = 0; x < raster.width(); ++x) {
                const ColourEntry c = raster.pixel(x, y);
                // One number for each colour, 0xRRGGBB, so that the set counts distinct ones.
                colours.insert(std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue);
            }
        // The run at 24 bits proves that the picture really has more than 236 colours; without it
        // the limit at 8 bits could be met by a picture that was poor in them to begin with.
        if (display == 8)
            EXPECT_LE(colours.size(), 236u);
        else
            EXPECT_GT(colours.size(), 236u);
    }
}

TEST(JpegCodec, RowsStraightIntoTheStretchGiveTheSameResultAsTheWholePicture)
{
    TempDir dir;
    constexpr int width = 53, height = 41;
    const auto gray = ramp_pixels(width, height, 1);
    // Two ramp values a pixel, each followed by its complement, give the four bytes of a CMYK
    // pixel: 10 becomes 10, 245.
    std::vector<std::uint8_t> cmyk;
    for (const std::uint8_t v : ramp_pixels(width, height, 2))
        cmyk.insert(cmyk.end(), {v, static_cast<std::uint8_t>(255 - v)});
    write_file(dir.file("baseline.jpg"), libjpeg_encode(width, height, ramp_pixels(width, height)));
    write_file(dir.file("progressive.jpg"), libjpeg_encode(width, height, ramp_pixels(width, height), {.progressive = true}));
    write_file(dir.file("gray.jpg"), libjpeg_encode(width, height, gray, {.input = JCS_GRAYSCALE, .components = 1}));
    write_file(dir.file("cmyk.jpg"), libjpeg_encode(width, height, cmyk, {.input = JCS_CMYK, .components = 4}));
    for (const int display : {24, 8}) {
        const JpegCodec codec(CodecContext{display});
        for (const char* name : {"baseline.jpg", "progressive.jpg", "gray.jpg", "cmyk.jpg"}) {
            // Smaller both ways, much narrower at nearly full height, the size unchanged, and
            // wider but far lower.
            for (const auto& [w, h] : {std::pair{26, 20}, std::pair{7, 40}, std::pair{53, 41}, std::pair{90, 3}}) {
                SCOPED_TRACE(testing::Message() << name << " on " << display << " bits to " << w << " x " << h);
                const TBitmap streamed = test::resize_file(codec, dir.file(name), fixed_size(w, h));
                // The whole picture as the earlier model decodes it.
                TJPEGImage image(default_jpeg_settings(display));
                // The reference takes the long way: load the file, copy the whole picture out,
                // then stretch it once.
                image.load_from_file(dir.file(name));
                TBitmap whole;
                image.assign_to(whole);
                TBitmap expected;
                expected.allocate(PixelFormat::bits24, w, h);
                halftone_stretch(whole, expected);
                ASSERT_EQ(streamed.width(), w);
                ASSERT_EQ(streamed.height(), h);
                // Equal to the byte, not merely close: passing rows on as they are decoded may not
                // change rounding or dithering.
                for (std::int32_t y = 0; y < h; ++y)
                    ASSERT_EQ(std::memcmp(streamed.row(y), expected.row(y), static_cast<std::size_t>(w) * 3), 0) << y;
            }
        }
    }
}

TEST(JpegCodec, ShrinkOnLoadKeepsTheSizeAndComesCloseToTheFullDecode)
{
    TempDir dir;
    constexpr int width = 400, height = 300;
    write_file(dir.file("a.jpg"), libjpeg_encode(width, height, ramp_pixels(width, height)));
    const JpegCodec codec;
    // 1/8 leaves twice 25 × 18, 1/4 twice 50 × 37, 1/2 twice 100 × 75; 101 wide needs the full size.
    for (const auto& [w, h] : {std::pair{25, 18}, std::pair{50, 37}, std::pair{100, 75}, std::pair{101, 75}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        RunSettings settings = fixed_size(w, h);
        // Both runs share their settings except for fast, so any difference comes from decoding at
        // a reduced scale.
        const TBitmap full = test::resize_file(codec, dir.file("a.jpg"), settings);
        settings.fast = true;
        const TBitmap fast = test::resize_file(codec, dir.file("a.jpg"), settings);
        ASSERT_EQ(fast.width(), w);
        ASSERT_EQ(fast.height(), h);
        double difference = 0;
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w * 3; ++x)
                difference += std::abs(fast.row(y)[x] - full.row(y)[x]);
        // Softer, not wrong: far below what a shifted or miscoloured picture gives.
        const double mean = difference / (w * h * 3);
        EXPECT_LT(mean, 3.0);
        // Half of 400 is 200, less than twice 101, so the fast run decodes at full size too and
        // has to match exactly.
        if (w == 101) {
            EXPECT_EQ(mean, 0.0);
        }
    }
}

TEST(JpegCodec, FailuresCarryTheirTexts)
{
    TempDir dir;
    // The signature of a PNG file under a JPEG name: the contents decide, not the extension.
    const std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    write_file(dir.file("png.jpg"), png);
    write_file(dir.file("empty.jpg"), {});
    const JpegCodec codec;

    EXPECT_EQ(failure_of([&] { decode_file(codec, dir.file("png.jpg")); }), jpeg_library_failure(JERR_NO_SOI));
    // An empty file and one with the wrong start keep separate libjpeg codes, while a missing file
    // fails with an I/O code before libjpeg has a say.
    EXPECT_EQ(failure_of([&] { decode_file(codec, dir.file("empty.jpg")); }), jpeg_library_failure(JERR_INPUT_EMPTY));
    EXPECT_EQ(failure_of([&] { decode_file(codec, dir.file("missing.jpg")); }), make_error_code(IoFailure::cannot_open));
    // The text the user sees names libjpeg's message code.
    EXPECT_EQ(jpeg_library_failure(JERR_NO_SOI).message(), "JPEG error #" + std::to_string(JERR_NO_SOI));
    EXPECT_EQ(read_file(dir.file("png.jpg")), png);  // sources are never touched
}

TEST(JpegCodec, RasterWithAZeroSideEncodesToNoBytes)
{
    const JpegCodec codec;
    // libjpeg refuses a picture with an empty side, so the codec has to handle this case itself:
    // no exception and nothing written.
    for (const auto& [width, height] : {std::pair{0, 5}, std::pair{5, 0}}) {
        TBitmap raster;
        raster.allocate(PixelFormat::bits24, width, height);
        ByteSink sink;
        codec.encode(raster, {}, {}, sink);
        EXPECT_EQ(sink.size(), 0u) << width << " x " << height;
    }
}

// Takes a view, so zeros inside the text survive if the caller gives the length; from a bare
// literal the view would end at the first zero.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(JpegCodec, MetadataSegmentsAreReadAndWrittenBack)
{
    TempDir dir;
    // 100 000 bytes need two APP2 segments.
    const std::vector<std::uint8_t> profile = test::test_icc_profile(100'000);
    // Six bytes of identifier, then the smallest big-endian TIFF block: its header and a directory
    // without entries. The length of 20 is given because of the zeros inside.
    std::vector<std::uint8_t> exif = bytes_of(std::string_view("Exif\0\0MM\0\x2a\0\0\0\x08\0\0\0\0\0\0", 20));
    // 29 bytes of identifier with its closing zero, then 12 of text.
    const std::vector<std::uint8_t> xmp = bytes_of(std::string_view("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41));
    test::EncodeOptions options;
    // Exif and XMP share the APP1 marker, so only the identifier at the start tells them apart.
    options.markers = {{JPEG_APP0 + 1, exif}, {JPEG_APP0 + 1, xmp}, {JPEG_COM, bytes_of("made in a test")}};
    options.icc_profile = profile;
    write_file(dir.file("a.jpg"), libjpeg_encode(W, H, ramp_pixels(W, H), options));

    const JpegCodec codec;
    const test::Decoded decoded = decode_file(codec, dir.file("a.jpg"));
    const PhotoMetadata& metadata = decoded.header.metadata;
    EXPECT_EQ(metadata.icc_profile, profile);
    // The identifier is stripped on reading, here and for XMP. The comparison with the written
    // markers further down shows that encoding puts it back.
    EXPECT_EQ(metadata.exif, std::vector<std::uint8_t>(exif.begin() + 6, exif.end()));
    EXPECT_EQ(metadata.xmp, "<x:xmpmeta/>");
    ASSERT_EQ(metadata.texts.size(), 1u);
    EXPECT_EQ(metadata.texts[0].text, "made in a test");

    ByteSink sink;
    // The metadata is handed over separately from carried; the plain encode below passes neither.
    codec.encode(decoded.raster, decoded.header.carried, {metadata}, sink);
    const std::vector<std::uint8_t> written = sink.take();
    const test::LibjpegMarkers markers = test::libjpeg_markers(written);
    // The profile has to be split again on writing, since a segment's length field has only 16
    // bits.
    EXPECT_EQ(markers.of(JPEG_APP0 + 2).size(), 2u);
    EXPECT_EQ(markers.icc_profile, profile);  // put together by libjpeg itself
    EXPECT_EQ(markers.of(JPEG_APP0 + 1), (std::vector<std::vector<std::uint8_t>>{exif, xmp}));
    EXPECT_EQ(markers.of(JPEG_COM), std::vector<std::vector<std::uint8_t>>{bytes_of("made in a test")});
    EXPECT_EQ(libjpeg_decode(written).width, W);

    // Without metadata the file is what it always was: no segment beyond JFIF.
    ByteSink plain;
    codec.encode(decoded.raster, {}, {}, plain);
    EXPECT_EQ(test::libjpeg_markers(plain.take()).segments.size(), 1u);
}

TEST(JpegCodec, ProfilePiecesThatDoNotAddUpAreLeftOut)
{
    TempDir dir;
    // A profile segment: 12 bytes of identifier, the piece's number, the count of pieces, then 20
    // bytes that repeat the number, so the order can be seen in the result.
    const auto piece = [](std::uint8_t number, std::uint8_t count) {
        std::vector<std::uint8_t> data = bytes_of(std::string_view("ICC_PROFILE\0", 12));
        data.push_back(number);
        data.push_back(count);
        data.resize(data.size() + 20, number);
        return std::pair{JPEG_APP0 + 2, data};
    };
    const std::vector<std::vector<std::pair<int, std::vector<std::uint8_t>>>> damaged = {
        {piece(1, 3), piece(2, 3)},  // one missing
        {piece(1, 2), piece(1, 2)},  // one twice
        {piece(1, 2), piece(2, 3)},  // counts differ
        {piece(0, 1)},               // numbered from 0
    };
    const JpegCodec codec;
    for (const auto& markers : damaged) {
        test::EncodeOptions options;
        options.markers = markers;
        write_file(dir.file("a.jpg"), libjpeg_encode(W, H, ramp_pixels(W, H), options));
        // A broken profile costs only the profile: the picture must still decode without an
        // exception.
        EXPECT_TRUE(decode_file(codec, dir.file("a.jpg")).header.metadata.icc_profile.empty());
    }
    // Pieces out of order are put in order.
    test::EncodeOptions options;
    // Piece 2 is stored first, yet the result must be twenty bytes of 1 followed by twenty of 2,
    // without identifiers or numbers.
    options.markers = {piece(2, 2), piece(1, 2)};
    write_file(dir.file("a.jpg"), libjpeg_encode(W, H, ramp_pixels(W, H), options));
    std::vector<std::uint8_t> expected(20, 1);
    expected.insert(expected.end(), 20, 2);
    EXPECT_EQ(decode_file(codec, dir.file("a.jpg")).header.metadata.icc_profile, expected);
}

}  // namespace
}  // namespace fv
