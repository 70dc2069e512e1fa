// WebP and JPEG XL files through a whole run with the real codec table.
#include "formats/format_table.h"
#include "jxl/jxl_maker.h"
#include "run/resize_run.h"
#include "support/reader_rows.h"
#include "support/temp_dir.h"
#include "webp/webp_maker.h"

#include <gtest/gtest.h>

namespace fv {
namespace {

using test::pattern_raster;
using test::read_file;
using test::TempDir;
using test::write_file;

// Each call makes a new run over the folder and leaves the settings not named here at their
// defaults. The tests expect the results in the subfolder Neu, at half the width and height.
RunOutcome run_on(const TempDir& dir, bool auto_orient = false)
{
    RunSettings settings;
    settings.source_folder = dir.folder();
    settings.auto_orient = auto_orient;
    ResizeRun run(format_table());
    return run.start(settings);
}

TEST(WebpJxlRun, AFolderOfWebpAndJpegXlFilesIsHalvedInTheirFormats)
{
    TempDir dir;
    const TBitmap picture = pattern_raster(64, 48);
    write_file(dir.file("lossy.webp"), test::webp_file(picture, false));
    write_file(dir.file("lossless.webp"), test::webp_file(pattern_raster(64, 48, true), true));
    write_file(dir.file("lossy.jxl"), test::jxl_file({picture}));
    write_file(dir.file("lossless.jxl"), test::jxl_file({picture}, {.lossless = true}));
    ASSERT_EQ(run_on(dir), RunOutcome::completed);

    for (const bool lossless : {false, true}) {
        SCOPED_TRACE(lossless ? "lossless" : "lossy");
        const std::string name = lossless ? "lossless" : "lossy";
        const std::vector<std::uint8_t> webp = read_file(dir.path() / "Neu" / (name + ".webp"));
        const WebPBitstreamFeatures features = test::webp_features(webp);
        EXPECT_EQ(features.width, 32);
        EXPECT_EQ(features.height, 24);
        // libwebp reports 1 for a lossy bitstream and 2 for a lossless one.
        EXPECT_EQ(features.format, lossless ? 2 : 1);
        int width = 0, height = 0;
        // The features come from the headers alone; decoding shows that the picture data can be
        // read as well.
        EXPECT_FALSE(test::webp_bgra(webp, &width, &height).empty());

        const test::JxlDecoded jxl = test::jxl_decode(read_file(dir.path() / "Neu" / (name + ".jxl")));
        ASSERT_TRUE(jxl.ok);
        EXPECT_EQ(jxl.info.xsize, 32u);
        EXPECT_EQ(jxl.info.ysize, 24u);
        EXPECT_EQ(jxl.info.uses_original_profile != JXL_FALSE, lossless);
    }
}

// A picture with a red corner where it is stored first (top left).
TBitmap marked_raster()
{
    TBitmap raster;
    raster.allocate(PixelFormat::bits24, 40, 30);
    // Rows are blue first, so 00 00 FF is red. The fixed length of 3 copies zero bytes like others
    // and leaves out the string's terminator. Halving turns the red square of 10 x 10 into 5 x 5.
    for (std::int32_t y = 0; y < 30; ++y)
        for (std::int32_t x = 0; x < 40; ++x)
            std::memcpy(raster.row(y) + 3 * x, x < 10 && y < 10 ? "\x00\x00\xff" : "\x80\x80\x80", 3);
    return raster;
}

// Steps by three samples a pixel, so the picture must have no alpha, and x and y must lie inside
// it.
bool red_at(const test::JxlDecoded& decoded, std::uint32_t x, std::uint32_t y)
{
    const std::uint8_t* pixel = decoded.pixels.data() + 3 * (y * decoded.info.xsize + x);
    return pixel[0] > 200 && pixel[1] < 60 && pixel[2] < 60;
}

TEST(WebpJxlRun, AJpegXlOrientationIsTurnedOnRequestAndOtherwiseKept)
{
    TempDir dir;
    // Orientation 6 asks for a quarter turn clockwise: 40 x 30 as stored shows as 30 x 40, and the
    // corner stored top left shows top right.
    write_file(dir.file("turned.jxl"), test::jxl_file({marked_raster()}, {.lossless = true, .orientation = 6}));

    // Kept: the result is stored as its source, and says so in its codestream.
    ASSERT_EQ(run_on(dir), RunOutcome::completed);
    // The orientation is kept here, as libjxl would otherwise turn the pixels itself and report
    // orientation 1.
    const test::JxlDecoded kept = test::jxl_decode(read_file(dir.path() / "Neu" / "turned.jxl"), true);
    EXPECT_EQ(kept.info.orientation, JXL_ORIENT_ROTATE_90_CW);
    EXPECT_EQ(kept.info.xsize, 20u);
    EXPECT_EQ(kept.info.ysize, 15u);
    EXPECT_TRUE(red_at(kept, 0, 0));

    // Turned: upright pixels, orientation 1, the red corner top right.
    ASSERT_EQ(run_on(dir, true), RunOutcome::completed);
    const test::JxlDecoded upright = test::jxl_decode(read_file(dir.path() / "Neu" / "turned.jxl"), true);
    EXPECT_EQ(upright.info.orientation, JXL_ORIENT_IDENTITY);
    EXPECT_EQ(upright.info.xsize, 15u);
    EXPECT_EQ(upright.info.ysize, 20u);
    // The upright result is 15 pixels wide, so x = 14 is its last column.
    EXPECT_TRUE(red_at(upright, 14, 0));
    EXPECT_FALSE(red_at(upright, 0, 0));
}

}  // namespace
}  // namespace fv
