#include "webp/webp_codec.h"

#include "messages/failures.h"
#include "pixels/halftone_stretch.h"
#include "run/file_job.h"
#include "support/decode.h"
#include "support/exif_maker.h"
#include "support/icc_profile.h"
#include "support/reader_rows.h"
#include "webp/webp_errors.h"
#include "webp/webp_maker.h"
#include "webp/webp_writer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fv {
namespace {

using test::packed_pixels;
using test::pattern_raster;
using test::read_all;

// Gives back the complete file from a fresh codec and sink. A picture the codec refuses leaves as
// an Error, before anything is returned.
std::vector<std::uint8_t> encoded(const TBitmap& raster, const std::any& carried, const EncodeOptions& options = {})
{
    ByteSink sink;
    WebpCodec().encode(raster, carried, options, sink);
    return sink.take();
}

// The reader reads from the file until it is gone: a temporary would not do.
std::unique_ptr<ImageReader> open_webp(const std::vector<std::uint8_t>& file) { return WebpCodec().open(file, {}); }
// A call with a vector made on the spot chooses this overload and does not compile, instead of
// leaving the reader with freed bytes.
std::unique_ptr<ImageReader> open_webp(std::vector<std::uint8_t>&& file) = delete;

// The cause a file fails with, opened and read whole; none when it reads.
std::error_code cause_of(const std::vector<std::uint8_t>& file) { return test::decode_failure(WebpCodec(), file); }

TEST(WebpCodec, QualityNinetyIsTheDocumentedSetting) { EXPECT_FLOAT_EQ(webp_quality(90), 90.0f); }

TEST(WebpCodec, AnAnimationsLosslessFrameIsCountedAsLibwebpHoldsIt)
{
    const std::vector<std::uint8_t> file = test::animated_webp(32, 24, {0xFF0000, 0x0000FF});  // red, then blue
    const auto reader = open_webp(file);
    const ImageHeader& header = reader->header();
    EXPECT_EQ(header.width, 32);
    EXPECT_EQ(header.height, 24);
    EXPECT_EQ(header.layout, RowLayout::bgra);
    // The canvas that disposal leaves, and the lossless frame's ARGB with its cache rows.
    EXPECT_EQ(header.buffer_pixels, 32 * 24 + 32 * (24 + 16));
    EXPECT_TRUE(std::any_cast<WebpCarried>(header.carried).lossless);
}

TEST(WebpCodec, AnAnimationsFirstFrameLiesOnItsCanvasAsLibwebpComposesIt)
{
    // Four stills cover both codings with and without alpha, as each may take its own way to the
    // canvas. Each is 20 × 14 and is placed at 8, 6 on a canvas of 40 × 30, so it covers columns 8
    // to 27 and rows 6 to 19 with bare canvas on all sides.
    const struct {
        const char* name;
        std::vector<std::uint8_t> still;
    } frames[] = {
        {"lossless", test::webp_file(pattern_raster(20, 14), true)},
        {"lossless with alpha", test::webp_file(pattern_raster(20, 14, true), true)},
        {"lossy", test::webp_file(pattern_raster(20, 14), false)},
        {"lossy with alpha", test::webp_file(pattern_raster(20, 14, true), false)},
    };
    for (const auto& frame : frames) {
        SCOPED_TRACE(frame.name);
        const std::vector<std::uint8_t> file = test::animation_around(frame.still, 40, 30, 8, 6);
        const auto reader = open_webp(file);
        ASSERT_EQ(reader->header().width, 40);
        ASSERT_EQ(reader->header().height, 30);
        EXPECT_EQ(test::read_all(*reader).pixels, test::first_frame_bgra(file));
    }
}

// What the run takes for a picture at 50 %, in the pool's own accounting: the
// most pixels of four bytes its share held.
std::int64_t pool_peak(const std::vector<std::uint8_t>& file, std::int32_t max_side = TBitmap::max_side)
{
    const auto reader = open_webp(file);
    RunSettings settings;
    PixelPool pixels(pixel_limit(settings));
    // The picture itself is dropped; only the pool's highest mark is of interest.
    resized_picture(*reader, settings, pixels, false, max_side);
    return pixels.peak();
}

TEST(WebpCodec, ATinyAnimationOnAHugeCanvasTakesNoMoreThanItsRowsAndResult)
{
    const std::vector<std::uint8_t> frame = test::webp_file(pattern_raster(16, 16), true);
    // The canvas is made a row at a time: the share is the picture's rows,
    // the result and the frame, not two canvases more.
    const std::int64_t canvas = 4000 * 4000, result = 2000 * 2000;
    // 16,000,000 for the rows, 4,000,000 for the result at half size and 256 for the frame make
    // 20,000,256. The comparison is exact, so any further buffer taken from the pool would show.
    EXPECT_EQ(pool_peak(test::animation_around(frame, 4000, 4000)), canvas + result + 16 * 16);

    // A result wider than WebP holds is refused before anything is decoded.
    const std::vector<std::uint8_t> wide = test::animation_around(frame, 16777216, 23);
    const auto reader = open_webp(wide);
    RunSettings settings;
    settings.language = Language::english;
    PixelPool pixels(pixel_limit(settings));
    try {
        resized_picture(*reader, settings, pixels, false, WebpCodec().max_side());
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.cause(), make_error_code(EngineFailure::picture_too_large));
        EXPECT_STREQ(error.what(), "The result is too large: 8388608 x 11 pixels, more than 16383 pixels a side");
    }
    // No pixel was ever taken from the pool, so the size was checked before any memory was
    // claimed.
    EXPECT_EQ(pixels.peak(), 0);
}

TEST(WebpCodec, AProfileTravelsThroughAFileBesideExifAndXmp)
{
    EncodeOptions options;
    options.metadata.icc_profile = test::test_icc_profile(600);
    options.metadata.exif = test::make_exif({.orientation = 6});
    options.metadata.xmp = "<x:xmpmeta>made in a test</x:xmpmeta>";
    const std::vector<std::uint8_t> file = encoded(pattern_raster(20, 10), {}, options);
    // The chunk is looked at in the file itself, so an error made alike in writing and in reading
    // could not hide.
    EXPECT_EQ(test::webp_chunk(file, "ICCP"), options.metadata.icc_profile);
    const auto reader = open_webp(file);
    EXPECT_EQ(reader->header().metadata, options.metadata);
}

TEST(WebpCodec, ACutFileGivesTheRowsThatAreThereAndWhiteBelow)
{
    constexpr int width = 64, height = 256;
    for (const bool lossless : {false, true}) {
        SCOPED_TRACE(lossless ? "lossless" : "lossy");
        const std::vector<std::uint8_t> file = test::webp_file(pattern_raster(width, height), lossless);
        const test::CapturedRows whole = read_all(*open_webp(file));
        // Keeps the first six tenths of the file, so the headers are whole and the picture data
        // stops midway.
        const std::vector<std::uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() * 6 / 10));
        const auto reader = open_webp(cut);
        const test::CapturedRows rows = read_all(*reader);
        ASSERT_EQ(rows.rows, height);
        const std::size_t row_bytes = width * 3;
        const auto row = [&](const test::CapturedRows& r, int y) {
            return std::vector<std::uint8_t>(r.pixels.begin() + static_cast<std::ptrdiff_t>(y * row_bytes),
                                             r.pixels.begin() + static_cast<std::ptrdiff_t>((y + 1) * row_bytes));
        };
        EXPECT_EQ(row(rows, 0), row(whole, 0));
        EXPECT_EQ(row(rows, height - 1), std::vector<std::uint8_t>(row_bytes, 255));
        // Some rows decoded, some white: the cut lies inside the picture.
        int decoded = 0;
        // Counts the rows from the top that equal those of the whole file, and stops at the first
        // that differs. The bound keeps it inside the picture should all of them match.
        while (decoded < height && row(rows, decoded) == row(whole, decoded))
            ++decoded;
        // More than 32 of the 256 rows must have been saved, which a reader giving up at once
        // would miss.
        EXPECT_GT(decoded, height / 8);
        EXPECT_LT(decoded, height);

        // The stretch holds on to the last decoded row while the white ones
        // come: it must still be there (the sanitizers see a freed one).
        RunSettings settings;
        // At 13 % the 256 rows shrink to about 33, so a result row draws on several source rows,
        // and one of them can straddle the border between decoded and white.
        settings.size = Percentage{13};
        PixelPool pixels(pixel_limit(settings));
        const TBitmap resized = resized_picture(*open_webp(cut), settings, pixels);
        TBitmap expected;
        expected.set_size(resized.width(), resized.height());
        // The expected picture is stretched from the complete one in memory, so the way row by row
        // must agree with it to the byte.
        halftone_stretch(whole_picture(*open_webp(cut)), expected);
        EXPECT_EQ(test::packed_pixels(resized), test::packed_pixels(expected));
    }
}

TEST(WebpCodec, DamagedFilesGiveTheirCauses)
{
    const std::vector<std::uint8_t> lossy = test::webp_file(pattern_raster(64, 64), false);
    const std::vector<std::uint8_t> animation = test::animated_webp(16, 16, {0xFF0000, 0x00FF00});
    const auto first = [](const std::vector<std::uint8_t>& file, std::size_t bytes) {
        return std::vector<std::uint8_t>(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(bytes));
    };
    std::vector<std::uint8_t> bad_start_code = lossy;
    // Flipping all bits of the first byte turns 9d into 62, while the container around the frame
    // stays intact.
    bad_start_code[23] ^= 0xFF;  // the VP8 frame's start code 9d 01 2a follows its 3-byte tag at 20
    const std::string text = "not a picture at all";

    // The cuts differ in what is left. Sixteen bytes keep the RIFF header and the first chunk's
    // name, so the file is known as WebP and counts as cut off, unlike the empty one. Forty bytes
    // hold the frame header, which ends at 30, but not enough data for a row.
    const struct {
        const char* name;
        std::vector<std::uint8_t> file;
        WebpFailure cause;
    } cases[] = {
        {"garbage", {text.begin(), text.end()}, WebpFailure::not_webp},
        {"empty", {}, WebpFailure::not_webp},
        {"cut in the RIFF header", first(lossy, 16), WebpFailure::cut_off},
        {"cut before the first row", first(lossy, 40), WebpFailure::cut_off},
        {"damaged frame header", bad_start_code, WebpFailure::damaged},
        {"cut animation", first(animation, animation.size() - 10), WebpFailure::cut_off},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cause_of(c.file), make_error_code(c.cause)) << c.name;
}

TEST(WebpCodec, APictureWiderThanWebpHoldsIsRefused)
{
    TBitmap wide;
    // One pixel more than the 16383 a side that WebP can hold; the height of 1 keeps the picture
    // small.
    wide.allocate(PixelFormat::bits24, 16384, 1);
    try {
        encoded(wide, {});
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.cause(), make_error_code(WebpFailure::cannot_encode));
        EXPECT_STREQ(e.what(), "The picture cannot be written as WebP: 16384 x 1 pixels, WebP holds 1 to 16383 a side");
    }
}

}  // namespace
}  // namespace fv
