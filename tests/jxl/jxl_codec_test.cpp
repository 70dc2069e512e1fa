#include "jxl/jxl_codec.h"

#include "jxl/jxl_errors.h"
#include "jxl/jxl_maker.h"
#include "jxl/jxl_writer.h"
#include "messages/failures.h"
#include "metadata/exif.h"
#include "run/file_job.h"
#include "support/decode.h"
#include "support/exif_maker.h"
#include "support/failure.h"
#include "support/reader_rows.h"

#include <gtest/gtest.h>

#include <cmath>

namespace fv {
namespace {

using test::packed_pixels;
using test::pattern_raster;
using test::read_all;

std::vector<std::uint8_t> encoded(const TBitmap& raster, const std::any& carried, const EncodeOptions& options = {})
{
    ByteSink sink;
    JxlCodec().encode(raster, carried, options, sink);
    return sink.take();
}

// The reader reads from the file until it is gone: a temporary would not do.
std::unique_ptr<ImageReader> open_jxl(const std::vector<std::uint8_t>& file, DecodeLimits limits = {})
{
    return JxlCodec().open(file, limits);
}
std::unique_ptr<ImageReader> open_jxl(std::vector<std::uint8_t>&& file, DecodeLimits limits = {}) = delete;

// The cause a file fails with, opened and read whole; none when it reads.
std::error_code cause_of(const std::vector<std::uint8_t>& file, DecodeLimits limits = {})
{
    return test::decode_failure(JxlCodec(), file, limits);
}

TBitmap flat_raster(std::int32_t width, std::int32_t height, ColourEntry colour)
{
    TBitmap raster;
    raster.allocate(PixelFormat::bits24, width, height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            std::memcpy(raster.row(y) + 3 * x, &colour, 3);
    return raster;
}

TEST(JxlCodec, QualityNinetyIsTheDocumentedSetting) { EXPECT_FLOAT_EQ(jxl_distance(90), 1.0f); }

TEST(JxlCodec, TheCodestreamsOrientationIsReportedAndThePixelsStayAsStored)
{
    const TBitmap raster = pattern_raster(40, 30);
    // The codestream's orientation is the one a viewer goes by, whatever the EXIF says.
    const std::vector<std::uint8_t> file = test::jxl_file(
        {raster}, {.lossless = true, .orientation = 6, .exif = test::make_exif({.orientation = 3})});
    const auto reader = open_jxl(file);
    const ImageHeader& header = reader->header();
    EXPECT_EQ(orientation_of(header), 6);
    EXPECT_EQ(header.width, 40);
    EXPECT_EQ(header.height, 30);
    EXPECT_EQ(read_all(*reader).pixels, packed_pixels(raster));
}

TEST(JxlCodec, AResultTakesTheOrientationOfItsMetadataIntoTheCodestream)
{
    EncodeOptions options;
    options.metadata.exif = test::make_exif({.orientation = 6});
    const std::vector<std::uint8_t> file = encoded(pattern_raster(40, 30), {}, options);
    const test::JxlDecoded stored = test::jxl_decode(file, true);
    EXPECT_EQ(stored.info.orientation, JXL_ORIENT_ROTATE_90_CW);
    EXPECT_EQ(stored.info.xsize, 40u);
    // A viewer turns it.
    const test::JxlDecoded shown = test::jxl_decode(file);
    EXPECT_EQ(shown.info.xsize, 30u);
    EXPECT_EQ(shown.info.ysize, 40u);
    // The EXIF box goes along and says the same.
    ASSERT_GT(stored.exif_box.size(), 4u);
    EXPECT_EQ(exif_orientation(std::span(stored.exif_box).subspan(4)), 6);
}

// A Display P3 colour that lies inside sRGB: sRGB (200, 100, 50) in P3.
ColourEntry display_p3_of_srgb(double red, double green, double blue)
{
    const auto linear = [](double v) { v /= 255; return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const auto encoded = [](double v) {
        v = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
        return static_cast<std::uint8_t>(std::lround(v * 255));
    };
    const double r = linear(red), g = linear(green), b = linear(blue);
    return {encoded(0.0171 * r + 0.0724 * g + 0.9105 * b), encoded(0.0332 * r + 0.9668 * g),
            encoded(0.8225 * r + 0.1775 * g), 0};
}

TEST(JxlCodec, AnEncodedColourSpaceOtherThanSrgbLooksRight)
{
    const ColourEntry p3 = display_p3_of_srgb(200, 100, 50);
    const TBitmap raster = flat_raster(32, 32, p3);

    // Lossy pixels come out in sRGB and need no profile (almost no loss here,
    // so that the colour is what is compared).
    const std::vector<std::uint8_t> lossy_file = test::jxl_file({raster}, {.distance = 0.1f, .display_p3 = true});
    const auto lossy = open_jxl(lossy_file);
    EXPECT_TRUE(lossy->header().metadata.icc_profile.empty());
    const ColourEntry shown = whole_picture(*lossy).pixel(16, 16);
    EXPECT_NEAR(shown.red, 200, 2);
    EXPECT_NEAR(shown.green, 100, 2);
    EXPECT_NEAR(shown.blue, 50, 2);

    // Lossless pixels stay as stored, with libjxl's profile for their space,
    // which a lossless result carries on.
    const std::vector<std::uint8_t> lossless_file = test::jxl_file({raster}, {.lossless = true, .display_p3 = true});
    const auto lossless = open_jxl(lossless_file);
    const std::vector<std::uint8_t> profile = lossless->header().metadata.icc_profile;
    ASSERT_GE(profile.size(), 128u);
    EXPECT_EQ(std::string(profile.begin() + 16, profile.begin() + 20), "RGB ");
    const TBitmap stored = whole_picture(*lossless);
    EXPECT_EQ(stored.pixel(16, 16), p3);
    EncodeOptions options;
    options.metadata.icc_profile = profile;
    const std::vector<std::uint8_t> result_file = encoded(stored, lossless->header().carried, options);
    const auto result = open_jxl(result_file);
    EXPECT_EQ(result->header().metadata.icc_profile, profile);
    EXPECT_EQ(whole_picture(*result).pixel(16, 16), p3);

    // A lossy result of those pixels holds the profile; read, it is sRGB again.
    options.quality = 100;
    const std::vector<std::uint8_t> lossy_result = encoded(stored, {}, options);
    const auto reread = open_jxl(lossy_result);
    EXPECT_TRUE(reread->header().metadata.icc_profile.empty());
    const ColourEntry reshown = whole_picture(*reread).pixel(16, 16);
    EXPECT_NEAR(reshown.red, 200, 2);
    EXPECT_NEAR(reshown.green, 100, 2);
    EXPECT_NEAR(reshown.blue, 50, 2);
}

// Noise, so that the fine detail of its groups fills most of the file.
TBitmap noise_raster(std::int32_t width, std::int32_t height)
{
    TBitmap raster;
    raster.allocate(PixelFormat::bits24, width, height);
    std::uint32_t state = 1;
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width * 3; ++x) {
            state = state * 1103515245u + 12345u;
            raster.row(y)[x] = static_cast<std::uint8_t>((x / 3 + y) / 8 + (state >> 24) % 64);
        }
    }
    return raster;
}

TEST(JxlCodec, DamagedFilesGiveTheirCauses)
{
    const std::vector<std::uint8_t> file = test::jxl_file({noise_raster(512, 512)});
    const auto first = [&](std::size_t bytes) {
        return std::vector<std::uint8_t>(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(bytes));
    };
    std::vector<std::uint8_t> damaged = file;
    for (std::size_t i = file.size() / 2; i < file.size() / 2 + 4; ++i)
        damaged[i] ^= 0x55;
    const std::string text = "not a picture at all";
    const struct {
        const char* name;
        std::vector<std::uint8_t> file;
        std::error_code cause;
    } cases[] = {
        {"garbage", {text.begin(), text.end()}, make_error_code(JxlFailure::not_jxl)},
        {"empty", {}, make_error_code(JxlFailure::cut_off)},
        {"cut in the header", first(6), make_error_code(JxlFailure::cut_off)},
        {"cut before the pixels", first(40), make_error_code(JxlFailure::cut_off)},
        // libjxl shows what it has: the groups that are there, the rest coarse.
        {"cut in the pixels", first(file.size() / 2), {}},
        {"damaged in the pixels", damaged, make_error_code(JxlFailure::damaged)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cause_of(c.file), c.cause) << c.name;

    const std::vector<std::uint8_t> cut = first(file.size() / 2);
    const auto whole = open_jxl(file);
    const auto part = open_jxl(cut);
    // The missing groups lack their noise, no more: white would differ by a hundred.
    EXPECT_LT(test::mean_difference(read_all(*part).pixels, read_all(*whole).pixels), 16.0);
}

TEST(JxlCodec, APictureOverThePixelLimitIsRefusedBeforeItIsDecoded)
{
    const std::vector<std::uint8_t> file = test::jxl_file({pattern_raster(40, 30)});
    const auto reader = open_jxl(file, DecodeLimits{1000});  // the header is told
    EXPECT_EQ(reader->header().width, 40);
    EXPECT_EQ(cause_of(file, DecodeLimits{1000}), make_error_code(JxlFailure::too_large));
    EXPECT_EQ(cause_of(file, DecodeLimits{1200}), std::error_code());
}

TEST(JxlCodec, WhatLibjxlHoldsIsCountedAndRefusedByThePixelLimit)
{
    // libjxl holds a modular picture whole at four bytes a sample: a lossless
    // picture of one colour takes four times its pixels in the run's share,
    // and a limit below that refuses it, though its size alone is within.
    TBitmap flat;
    flat.allocate(PixelFormat::bits24, 1000, 1000);
    for (std::int32_t y = 0; y < flat.height(); ++y)
        std::memset(flat.row(y), 90, flat.stride());
    const std::vector<std::uint8_t> file = test::jxl_file({flat}, {.lossless = true});
    const auto reader = open_jxl(file);
    EXPECT_EQ(reader->header().buffer_pixels, 3'000'000);
    for (const unsigned megapixels : {5u, 3u}) {
        SCOPED_TRACE(megapixels);
        RunSettings settings;
        settings.max_megapixels = megapixels;
        PixelPool pixels(pixel_limit(settings));
        const auto opened = open_jxl(file);
        if (megapixels == 5) {
            resized_picture(*opened, settings, pixels);
            EXPECT_EQ(pixels.peak(), 1'000'000 + 3'000'000 + 500 * 500);
        } else {
            EXPECT_EQ(test::failure_of([&] { resized_picture(*opened, settings, pixels); }),
                      make_error_code(EngineFailure::picture_too_large));
            EXPECT_EQ(pixels.peak(), 0);
        }
    }
}

}  // namespace
}  // namespace fv
