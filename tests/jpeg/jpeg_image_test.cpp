/*
 * Checks a JPEG image class against libjpeg itself. Test files are made by libjpeg_encode from
 * ramp pictures or flat colours, some are then cut or patched byte by byte, and the class loads
 * them and decodes them into a TBitmap. The pixels are compared with libjpeg_decode of the same
 * file, after rgb_of has turned the raster into libjpeg's channel order. Encoding goes the other
 * way: a raster is assigned, saved, and the bytes are read back by libjpeg. Loading and decoding
 * are separate steps that can fail separately, so several tests pin down which of the two throws
 * and with which code.
 */
#include "jpeg/jpeg_image.h"

#include "jpeg/libjpeg_helpers.h"

#include <gtest/gtest.h>
#include <jerror.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace fv {
namespace {

using test::LibjpegImage;
using test::libjpeg_decode;
using test::libjpeg_encode;
using test::ramp_pixels;

// Odd sides, so partial blocks and partial chroma samples are exercised.
constexpr int W = 37;
// With 16-pixel blocks, 37 x 23 leaves 5 columns and 7 rows over. Some tests below spell these
// numbers out instead of using the constants, so a change here has to be carried there.
constexpr int H = 23;

// The baseline form has its frame header under marker 0xC0, which the header-patching test
// searches for; the progressive form uses another marker.
std::vector<std::uint8_t> colour_file(bool progressive)
{
    return libjpeg_encode(W, H, ramp_pixels(W, H), {.progressive = progressive});
}

// Runs both stages, so an EJPEG from either the load or the decode reaches the caller. Tests that
// care which stage fails use TJPEGImage directly.
TBitmap decode(std::vector<std::uint8_t> bytes, const JpegSettings& settings = {})
{
    TJPEGImage image(settings);
    image.load_from_bytes(std::move(bytes));
    TBitmap raster;
    image.assign_to(raster);
    return raster;
}

// The raster's pixels as red, green, blue rows, the way libjpeg takes them.
std::vector<std::uint8_t> rgb_of(const TBitmap& raster)
{
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(raster.width()) * raster.height() * 3);
    for (int y = 0; y < raster.height(); ++y) {
        std::uint8_t* row = rgb.data() + static_cast<std::size_t>(y) * raster.width() * 3;
        // The row arrives blue first, three bytes a pixel even for a palette raster, and the loop
        // below swaps the outer two channels in place.
        raster.read_row_bgr(y, row);
        for (int x = 0; x < raster.width(); ++x)
            std::swap(row[3 * x], row[3 * x + 2]);
    }
    return rgb;
}

// Largest channel difference between the raster and a libjpeg decode (RGB or gray).
int max_difference(const TBitmap& raster, const LibjpegImage& image, int rows = -1)
{
    EXPECT_EQ(raster.width(), image.width);
    EXPECT_EQ(raster.height(), image.height);
    const auto rgb = rgb_of(raster);
    int worst = 0;
    // A negative row count means the whole picture; a cut file is compared only over the rows
    // known to be complete.
    for (int y = 0; y < (rows < 0 ? image.height : rows); ++y)
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < 3; ++c) {
                // A gray decode has one sample a pixel, which is held against red, green and blue
                // in turn, so a raster that is not neutral gray shows up as a difference.
                const int theirs = image.at(x, y)[image.components == 1 ? 0 : c];
                const int ours = rgb[(static_cast<std::size_t>(y) * image.width + x) * 3 + c];
                worst = std::max(worst, std::abs(theirs - ours));
            }
    return worst;
}

// Offset of the first marker segment of this type, walking the segments after SOI.
std::size_t find_segment(const std::vector<std::uint8_t>& bytes, std::uint8_t marker)
{
    std::size_t pos = 2;
    // Four bytes are needed for a marker and its length, so the walk ends rather than read past a
    // short file.
    while (pos + 4 <= bytes.size() && bytes[pos] == 0xFF) {
        if (bytes[pos + 1] == marker)
            return pos;
        // The big-endian length counts its own two bytes but not the marker, hence the extra 2. A
        // segment at offset 2 with length bytes 00 10 is followed by the next one at 2 + 2 + 16 =
        // 20.
        pos += 2 + (static_cast<std::size_t>(bytes[pos + 2]) << 8 | bytes[pos + 3]);
    }
    // This records a failure without stopping the test, so the caller carries on with offset 0.
    ADD_FAILURE() << "marker not found";
    return 0;
}

// The code is libjpeg's own message number from jerror.h, and the exception text must carry the
// same number. Exceptions of other types pass through and fail the test in GoogleTest.
void expect_jpeg_error(const std::function<void()>& action, int code)
{
    try {
        action();
        ADD_FAILURE() << "no error, expected code " << code;
    } catch (const EJPEG& e) {
        EXPECT_EQ(e.code(), code);
        EXPECT_EQ(std::string(e.what()), "JPEG error #" + std::to_string(code));
    }
}

TEST(JpegDecode, ColourFileGivesLibjpegsPixelsInBlueGreenRedOrder)
{
    struct Case {
        const char* name;
        bool progressive;
        JpegSettings settings;
    };
    const Case cases[] = {
        {"baseline", false, {}},
        {"progressive", true, {}},
        {"progressive, buffered display", true, {.progressive_display = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = colour_file(c.progressive);
        TJPEGImage image(c.settings);
        image.load_from_bytes(file);
        EXPECT_EQ(image.width(), W);
        EXPECT_EQ(image.height(), H);
        EXPECT_FALSE(image.grayscale_data());
        // Loading takes the progression over from the file: no case sets this field, yet it must
        // be true after a progressive file.
        EXPECT_EQ(image.settings().progressive_encoding, c.progressive);

        TBitmap raster;
        image.assign_to(raster);
        ASSERT_EQ(raster.pixel_format(), PixelFormat::bits24);
        // Zero tolerance means the decoder must give the same result as libjpeg's default
        // decompression settings; a faster transform or simpler chroma upsampling would already
        // show here.
        EXPECT_EQ(max_difference(raster, libjpeg_decode(file)), 0);
    }
}

TEST(JpegDecode, ScaleSettingShrinksTheDecodedPicture)
{
    // Scaled sides round up: 37 / 2 = 18.5 gives 19, 23 / 4 = 5.75 gives 6, and 37 / 8 = 4.625
    // gives 5.
    const std::pair<JpegScale, std::array<int, 2>> cases[] = {
        {JpegScale::full_size, {37, 23}},
        {JpegScale::half, {19, 12}},
        {JpegScale::quarter, {10, 6}},
        {JpegScale::eighth, {5, 3}},
    };
    for (const auto& [scale, size] : cases) {
        const TBitmap raster = decode(colour_file(false), {.scale = scale});
        EXPECT_EQ(raster.width(), size[0]);
        EXPECT_EQ(raster.height(), size[1]);
    }
}

TEST(JpegDecode, GrayFileGivesAtMost236GrayLevelsAndIsWrittenBackInColour)
{
    // One component keeps only the horizontal ramp, so the source picture has just 37 different
    // gray levels.
    const auto file = libjpeg_encode(W, H, ramp_pixels(W, H, 1), {.input = JCS_GRAYSCALE, .components = 1});
    TJPEGImage image;
    image.load_from_bytes(file);
    EXPECT_TRUE(image.grayscale_data());

    TBitmap raster;
    image.assign_to(raster);
    ASSERT_EQ(raster.pixel_format(), PixelFormat::bits8);
    EXPECT_LE(raster.colour_table().size(), 236u);
    // Far more entries than the 37 levels in the source, so the table must span the gray range
    // rather than list the levels used.
    EXPECT_GE(raster.colour_table().size(), 200u);
    for (const auto& entry : raster.colour_table()) {
        EXPECT_EQ(entry.red, entry.green);
        EXPECT_EQ(entry.red, entry.blue);
    }
    // 236 levels over 0..255 with dithering stay within a step or two.
    EXPECT_LE(max_difference(raster, libjpeg_decode(file)), 3);

    // The palette raster goes back into the same object, which had loaded a gray file; the save
    // must still have three components.
    image.assign(raster);
    const auto written = libjpeg_decode(image.save_to_bytes());
    EXPECT_EQ(written.components, 3);
    EXPECT_EQ(written.colour_space, JCS_YCbCr);
}

TEST(JpegDecode, EightBitSettingQuantisesColourTo236Colours)
{
    const auto file = colour_file(false);
    const TBitmap raster = decode(file, default_jpeg_settings(8));
    ASSERT_EQ(raster.pixel_format(), PixelFormat::bits8);
    EXPECT_LE(raster.colour_table().size(), 236u);
    // The bound is wide because 236 colours have to stand in for a full-colour ramp, unlike the
    // gray case where neighbouring levels are about one step apart.
    EXPECT_LE(max_difference(raster, libjpeg_decode(file)), 40);
}

TEST(JpegDecode, DisplayDepthChoosesThePixelDepthSetting)
{
    for (int bits : {1, 4, 8})
        EXPECT_EQ(default_jpeg_settings(bits).pixel_format, JpegPixelFormat::bits8) << bits;
    for (int bits : {15, 16, 24, 32})
        EXPECT_EQ(default_jpeg_settings(bits).pixel_format, JpegPixelFormat::bits24) << bits;
    const JpegSettings settings = default_jpeg_settings(24);
    EXPECT_EQ(settings.compression_quality, 90);
    EXPECT_FALSE(settings.progressive_encoding);
    EXPECT_EQ(settings.scale, JpegScale::full_size);
}

TEST(JpegDecode, TruncatedFileDecodesWithWhatIsThere)
{
    // Taller than the usual picture, so that half of the scan data still holds complete rows at
    // the top.
    constexpr int width = 64;
    constexpr int height = 96;
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const auto file = libjpeg_encode(width, height, ramp_pixels(width, height), {.progressive = progressive});
        // Cut halfway through the first scan's compressed data.
        const std::size_t sos = find_segment(file, 0xDA);
        // Compressed data starts after the two marker bytes and the scan header, whose length
        // includes its own two bytes.
        const std::size_t data = sos + 2 + (std::size_t{file[sos + 2]} << 8 | file[sos + 3]);
        std::size_t end = data;
        // Inside a scan, FF 00 is a stuffed data byte and FF D0 to FF D7 are restart markers; the
        // mask maps D3 to D0, for example. Any other FF pair ends the scan.
        while (end + 1 < file.size() && !(file[end] == 0xFF && file[end + 1] != 0 && (file[end + 1] & 0xF8) != 0xD0))
            ++end;
        const std::vector<std::uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>((data + end) / 2));

        TBitmap raster;
        ASSERT_NO_THROW(raster = decode(cut));
        EXPECT_EQ(raster.width(), width);
        EXPECT_EQ(raster.height(), height);
        // A progressive file's first scan holds only coarse coefficients, so half of it cannot
        // match the full decode, and only the size is checked.
        if (!progressive) {  // the first band of rows was all there
            EXPECT_EQ(max_difference(raster, libjpeg_decode(file), 8), 0);
        }
    }
}

TEST(JpegDecode, CutAnywhereInTheScansDecodesWithoutError)
{
    // Kept small because the file is decoded once for each possible length.
    constexpr int width = 24;
    constexpr int height = 16;
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const auto file = libjpeg_encode(width, height, ramp_pixels(width, height), {.progressive = progressive});
        const std::size_t sos = find_segment(file, 0xDA);
        const std::size_t first_scan_data = sos + 2 + (std::size_t{file[sos + 2]} << 8 | file[sos + 3]);
        for (std::size_t length = 0; length < file.size(); ++length) {
            const std::vector<std::uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
            // At exactly this length the scan header is complete but no compressed byte follows,
            // and that must already decode.
            if (length < first_scan_data) {  // no scan yet: a clean failure at most
                EXPECT_THROW(decode(cut), EJPEG) << "cut at " << length;
                continue;
            }
            // Cuts inside the tables and scan headers between the scans of a
            // progressive file too: the picture ends at the last whole scan.
            TBitmap raster;
            EXPECT_NO_THROW(raster = decode(cut)) << "cut at " << length << " of " << file.size();
            EXPECT_EQ(raster.width(), width);
            EXPECT_EQ(raster.height(), height);
        }
    }
}

TEST(JpegDecode, CmykAndYcckBecomeRgb)
{
    struct Case {
        const char* name;
        J_COLOR_SPACE file_space;
        bool adobe;
        std::array<std::uint8_t, 4> stored;
        std::array<int, 3> rgb;
    };
    // Plain files store ink amounts, so black 128 leaves 255 - 128 = 127. Adobe files store them
    // inverted, so each channel is the stored ink times the stored black over 255: 255 * 128 / 255
    // = 128 for the dark blue.
    const Case cases[] = {
        {"plain CMYK red", JCS_CMYK, false, {0, 255, 255, 0}, {255, 0, 0}},
        {"plain CMYK half black", JCS_CMYK, false, {0, 0, 0, 128}, {127, 127, 127}},
        {"Adobe inverted CMYK red", JCS_CMYK, true, {255, 0, 0, 255}, {255, 0, 0}},
        {"Adobe inverted CMYK dark blue", JCS_CMYK, true, {0, 0, 255, 128}, {0, 0, 128}},
        {"YCCK green", JCS_YCCK, true, {0, 255, 0, 255}, {0, 255, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr int side = 19;
        std::vector<std::uint8_t> pixels;
        for (int i = 0; i < side * side; ++i)
            pixels.insert(pixels.end(), c.stored.begin(), c.stored.end());
        const auto file = libjpeg_encode(side, side, pixels,
                                         {.input = JCS_CMYK, .components = 4, .file_space = c.file_space, .adobe_marker = c.adobe});
        // Confirms that the test file itself is right, since the marker decides whether the stored
        // values count as inverted.
        ASSERT_EQ(libjpeg_decode(file).saw_adobe_marker, c.adobe);

        const TBitmap raster = decode(file);
        ASSERT_EQ(raster.pixel_format(), PixelFormat::bits24);
        ASSERT_EQ(raster.width(), side);
        for (int y : {0, side / 2, side - 1})
            for (int x : {0, side / 2, side - 1}) {
                const ColourEntry p = raster.pixel(x, y);
                EXPECT_NEAR(p.red, c.rgb[0], 3);
                EXPECT_NEAR(p.green, c.rgb[1], 3);
                EXPECT_NEAR(p.blue, c.rgb[2], 3);
            }
    }
}

TEST(JpegDecode, HostileHeadersFailCleanly)
{
    auto with_size = [](int width, int height) {
        auto file = colour_file(false);
        const std::size_t sof = find_segment(file, 0xC0);
        // From the marker on, the frame header has two marker bytes, two length bytes and one
        // precision byte, then height before width, both high byte first.
        file[sof + 5] = static_cast<std::uint8_t>(height >> 8);
        file[sof + 6] = static_cast<std::uint8_t>(height);
        file[sof + 7] = static_cast<std::uint8_t>(width >> 8);
        file[sof + 8] = static_cast<std::uint8_t>(width);
        return file;
    };
    TJPEGImage image;
    // 65500 is libjpeg's largest side, so 65535 is refused while loading. The same object is used
    // again after each failure.
    expect_jpeg_error([&] { image.load_from_bytes(with_size(65535, 23)); }, JERR_IMAGE_TOO_BIG);
    expect_jpeg_error([&] { image.load_from_bytes(with_size(37, 0)); }, JERR_EMPTY_IMAGE);

    // Within libjpeg's limit, but more than a raster holds: refused before
    // anything that size is allocated, as the raster's own failure.
    image.load_from_bytes(with_size(65500, 65500));
    EXPECT_EQ(image.width(), 65500);
    TBitmap raster;
    // EJPEG is caught first and counted as a failure, so that only an error from outside libjpeg
    // passes.
    try {
        image.assign_to(raster);
        ADD_FAILURE() << "decoded a 65500 x 65500 picture";
    } catch (const EJPEG& e) {
        ADD_FAILURE() << e.what();
    } catch (const Error&) {
    }
}

TEST(JpegDecode, FailedDecodeKeepsNoPartialPicture)
{
    auto file = colour_file(false);
    // The offset skips the marker, the length, the component count and the first component's id.
    // The two halves of 0x33 select DC table 3 and AC table 3.
    file[find_segment(file, 0xDA) + 6] = 0x33;  // first component's Huffman tables: never defined
    TJPEGImage image;
    // The load succeeds because libjpeg looks the tables up only when decoding starts.
    image.load_from_bytes(file);
    TBitmap raster;
    expect_jpeg_error([&] { image.assign_to(raster); }, JERR_NO_HUFF_TABLE);
    // The second try must fail in the same way; a picture kept from the first would be handed out
    // here without an error.
    expect_jpeg_error([&] { image.assign_to(raster); }, JERR_NO_HUFF_TABLE);
}

TEST(JpegDecode, NotAJpegOrNothingAtAll)
{
    TJPEGImage image;
    const std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    expect_jpeg_error([&] { image.load_from_bytes(png); }, JERR_NO_SOI);

    // Empty input is accepted and leaves an empty image; the error comes only when pixels are
    // asked for.
    image.load_from_bytes({});
    EXPECT_EQ(image.width(), 0);
    EXPECT_TRUE(image.empty());
    TBitmap raster;
    expect_jpeg_error([&] { image.assign_to(raster); }, JERR_INPUT_EMPTY);
}

TEST(JpegEncode, WritesWhatLibjpegWritesAtQuality90KeepingTheLoadedProgression)
{
    // One object throughout: each load sets the progression of the next save.
    TJPEGImage image;
    // The order covers both changes, from progressive to baseline and back, so a setting left over
    // from the previous load would show.
    for (bool progressive : {true, false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        image.load_from_bytes(colour_file(progressive));
        TBitmap raster;
        image.assign_to(raster);
        image.assign(raster);
        EXPECT_EQ(image.width(), W);
        const auto span = image.save_to_bytes();
        const std::vector<std::uint8_t> written(span.begin(), span.end());

        // The expected file is made from the decoded raster, not from the original ramp, so both
        // encoders get the same pixels and the bytes can be compared exactly.
        const auto expected = libjpeg_encode(W, H, rgb_of(raster), {.progressive = progressive, .quality = 90});
        EXPECT_EQ(written, expected);
        const auto decoded = libjpeg_decode(written);
        EXPECT_EQ(decoded.multiple_scans, progressive);
        EXPECT_EQ(decoded.components, 3);
        EXPECT_LE(max_difference(raster, decoded), 24);
    }
}

TEST(JpegEncode, BlueGreenRedRasterReachesLibjpegAsRedGreenBlue)
{
    // Raster pixel blue 10, green 20, red 30, in each format the encoder may get.
    constexpr int side = 16;
    for (PixelFormat format : {PixelFormat::bits24, PixelFormat::bits32, PixelFormat::bits8}) {
        SCOPED_TRACE(bits_per_pixel(format));
        TBitmap raster;
        raster.allocate(format, side, side);
        // The palette has a single entry and the pixels below are index 0, so the encoder must
        // look the colour up in the table.
        if (format == PixelFormat::bits8)
            raster.set_colour_table({{10, 20, 30, 0}});
        for (int y = 0; y < side; ++y) {
            std::uint8_t* row = raster.row(y);
            for (int x = 0; x < side; ++x) {
                if (format == PixelFormat::bits8) {
                    row[x] = 0;
                } else {
                    const int bytes = bits_per_pixel(format) / 8;
                    const std::uint8_t bgrx[4] = {10, 20, 30, 0};
                    // Copies three bytes for a 24-bit pixel and four for a 32-bit one, whose last
                    // byte is padding.
                    std::memcpy(row + x * bytes, bgrx, static_cast<std::size_t>(bytes));
                }
            }
        }
        TJPEGImage image;
        image.assign(raster);
        const auto decoded = libjpeg_decode(image.save_to_bytes());
        ASSERT_EQ(decoded.components, 3);
        // Swapped channels would be off by 20, far beyond the tolerance of 2 left for JPEG loss on
        // a flat colour.
        for (int i = 0; i < side * side; ++i) {
            EXPECT_NEAR(decoded.pixels[3 * i], 30, 2);
            EXPECT_NEAR(decoded.pixels[3 * i + 1], 20, 2);
            EXPECT_NEAR(decoded.pixels[3 * i + 2], 10, 2);
        }
        // Saving must not convert the caller's raster to another format.
        EXPECT_EQ(raster.pixel_format(), format);
    }
}

TEST(JpegEncode, RasterWithoutPixelsGivesNoBytes)
{
    // One zero side is enough to leave no pixels, and the save then returns nothing instead of
    // throwing; an image that was never given a raster does the same.
    for (const auto& [width, height] : {std::pair{0, 5}, std::pair{5, 0}}) {
        TBitmap raster;
        raster.allocate(PixelFormat::bits24, width, height);
        TJPEGImage image;
        image.assign(raster);
        EXPECT_TRUE(image.save_to_bytes().empty()) << width << " x " << height;
    }
    TJPEGImage fresh;
    EXPECT_TRUE(fresh.save_to_bytes().empty());
}

TEST(JpegImage, SizeComesFromTheDataOrTheRasterOnly)
{
    TJPEGImage image;
    // Both setters are wrapped as functions so that one loop checks that each throws with the same
    // text.
    for (const auto& change : {std::function<void()>([&] { image.set_width(10); }),
                               std::function<void()>([&] { image.set_height(10); })}) {
        try {
            change();
            ADD_FAILURE() << "size changed";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "Cannot change the size of a JPEG image");
        }
    }
    TBitmap raster;
    raster.allocate(PixelFormat::bits24, 7, 3);
    image.assign(raster);
    EXPECT_EQ(image.width(), 7);
    EXPECT_EQ(image.height(), 3);
}

}  // namespace
}  // namespace fv
