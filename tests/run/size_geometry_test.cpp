/*
 * Checks how a size text such as 800x or 1080x1080^ is read, refused, written back and labelled,
 * and what scaled size and kept part it gives a picture. Tables pin down worked results, while
 * loops over pairs of pictures and boxes check the bounds a fit or fill must keep. Other loops
 * compare sized_picture with target_size and kept_part, so that the two ways to a size agree. The
 * last tests cut numbered rasters to show that a crop mapped into stored pixels matches the crop
 * of the upright picture, and check the refusal of an empty one. The helpers share no state, so
 * the tests do not depend on their order.
 */
#include "run/size_geometry.h"

#include "messages/failures.h"
#include "pixels/orientation.h"
#include "run/size_rules.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <optional>

namespace fv {
namespace {

SizeGeometry percent(int p) { return {SizeKind::percent, p, 0, 0}; }
// A side that the kind does not use is passed as 0, as in 800 and 0 for a width alone; the
// percentage is 0 for all of these.
SizeGeometry box(SizeKind kind, std::int32_t w, std::int32_t h) { return {kind, 0, w, h}; }

// Gives the Error that parsing throws, or nothing if the text is accepted. An exception of another
// type is not caught here and fails the calling test.
std::optional<Error> parse_failure(std::string_view text, Language language)
{
    try {
        parse_size_geometry(text, language);
    } catch (const Error& failure) {
        return failure;
    }
    return std::nullopt;
}

TEST(SizeGeometry, ReadsEachFormAndWritesItBackAndAsALabel)
{
    struct Case {
        const char* text;
        SizeGeometry geometry;
        const char* written;
        const char* label;
    };
    // The written form is the canonical one and may differ from the text: 1920X1080 comes back
    // with a small x and 0800x without its zero. The label spells out the signs, as pct, fill and
    // exact. The percentages 1 and 99 and the sides 1 and 32768 are the ends of the accepted
    // ranges.
    const Case cases[] = {
        {"50%", percent(50), "50%", "50pct"},
        {"1%", percent(1), "1%", "1pct"},
        {"99%", percent(99), "99%", "99pct"},
        {"800x", box(SizeKind::width, 800, 0), "800x", "800x"},
        {"x600", box(SizeKind::height, 0, 600), "x600", "x600"},
        {"1920x1080", box(SizeKind::fit, 1920, 1080), "1920x1080", "1920x1080"},
        {"1920X1080", box(SizeKind::fit, 1920, 1080), "1920x1080", "1920x1080"},
        {"1080x1080^", box(SizeKind::fill, 1080, 1080), "1080x1080^", "1080x1080fill"},
        {"640x480!", box(SizeKind::stretch, 640, 480), "640x480!", "640x480exact"},
        {"32768x1", box(SizeKind::fit, 32768, 1), "32768x1", "32768x1"},
        {"1x32768!", box(SizeKind::stretch, 1, 32768), "1x32768!", "1x32768exact"},
        {"0800x", box(SizeKind::width, 800, 0), "800x", "800x"},  // as -x 0800
    };
    for (const Case& c : cases) {
        const SizeGeometry geometry = parse_size_geometry(c.text, Language::english);
        EXPECT_EQ(geometry, c.geometry) << c.text;
        EXPECT_EQ(size_geometry_text(geometry), c.written) << c.text;
        EXPECT_EQ(size_label(geometry), c.label) << c.text;
        // What is written must read back as the same geometry, and the forms must not depend on
        // the language, hence German here after English above.
        EXPECT_EQ(parse_size_geometry(size_geometry_text(geometry), Language::german), geometry) << c.text;
    }
}

TEST(SizeGeometry, RefusesAnythingElseWithItsCause)
{
    struct Case {
        const char* text;
        SizeGeometryFailure cause;
    };
    // The form is judged apart from the range: -5x is not a size at all, whereas 0x has the right
    // form and a side out of range. Numbers too long for 32 bits, such as 99999999999%, must also
    // count as out of range instead of wrapping or losing their cause.
    const Case cases[] = {
        {"", SizeGeometryFailure::not_a_size},        {"abc", SizeGeometryFailure::not_a_size},
        {"800", SizeGeometryFailure::not_a_size},     {"x", SizeGeometryFailure::not_a_size},
        {"%", SizeGeometryFailure::not_a_size},       {"^", SizeGeometryFailure::not_a_size},
        {"50%%", SizeGeometryFailure::not_a_size},    {"12.5%", SizeGeometryFailure::not_a_size},
        {"50x50%", SizeGeometryFailure::not_a_size},  {"-5x", SizeGeometryFailure::not_a_size},
        {"+5x", SizeGeometryFailure::not_a_size},     {" 800x", SizeGeometryFailure::not_a_size},
        {"800x^", SizeGeometryFailure::not_a_size},   {"x600!", SizeGeometryFailure::not_a_size},
        {"800x600x", SizeGeometryFailure::not_a_size}, {"800xx600", SizeGeometryFailure::not_a_size},
        {"1920x1080>", SizeGeometryFailure::not_a_size}, {"800x600^!", SizeGeometryFailure::not_a_size},
        {"0%", SizeGeometryFailure::percentage_out_of_range},
        {"100%", SizeGeometryFailure::percentage_out_of_range},
        {"99999999999%", SizeGeometryFailure::percentage_out_of_range},
        {"0x", SizeGeometryFailure::side_out_of_range},  {"x0", SizeGeometryFailure::side_out_of_range},
        {"32769x", SizeGeometryFailure::side_out_of_range},
        {"800x40000^", SizeGeometryFailure::side_out_of_range},
        {"1x99999999999999", SizeGeometryFailure::side_out_of_range},
    };
    for (const Case& c : cases) {
        const std::optional<Error> failure = parse_failure(c.text, Language::english);
        // Has to stop the test, because the next line reads through the optional.
        ASSERT_TRUE(failure) << c.text;
        EXPECT_EQ(failure->cause(), c.cause) << c.text;
    }
}

TEST(SizeGeometry, TheRefusalQuotesTheTextAndTellsWhatASizeIs)
{
    struct Case {
        const char* text;
        Language language;
        const char* message;
    };
    // The hint in brackets follows the cause: the list of forms, the percentage range or the side
    // range. A change to either limit or to the wording has to be made here in both languages.
    const Case cases[] = {
        {"abc", Language::english,
         "Not a size: \"abc\" (sizes read 50%, 800x, x600, 1920x1080, 1080x1080^ or 640x480!)"},
        {"abc", Language::german,
         "Keine Größe: \"abc\" (Größen lauten 50%, 800x, x600, 1920x1080, 1080x1080^ oder 640x480!)"},
        {"100%", Language::english, "Not a size: \"100%\" (a percentage is a whole number from 1 to 99)"},
        {"100%", Language::german, "Keine Größe: \"100%\" (ein Prozentsatz ist eine ganze Zahl von 1 bis 99)"},
        {"40000x", Language::english, "Not a size: \"40000x\" (a side is a whole number of pixels from 1 to 32768)"},
        {"40000x", Language::german,
         "Keine Größe: \"40000x\" (eine Seite ist eine ganze Zahl von 1 bis 32768 Pixeln)"},
    };
    for (const Case& c : cases) {
        const std::optional<Error> failure = parse_failure(c.text, c.language);
        ASSERT_TRUE(failure) << c.text;
        EXPECT_STREQ(failure->what(), c.message);
    }
}

// The result of a size that cuts nothing: the kept part starts at 0,0 and covers the whole scaled
// picture.
SizedPicture whole(std::int32_t w, std::int32_t h) { return {{w, h}, {0, 0, w, h}}; }
SizedPicture whole(TargetSize size) { return whole(size.width, size.height); }

TEST(SizeGeometry, FitAndFillTable)
{
    struct Case {
        SizeGeometry geometry;
        TargetSize picture;
        bool only_shrink;
        // First the scaled size, then the part kept of it, in pixels of the scaled picture and not
        // of the original.
        SizedPicture expected;
    };
    const SizeGeometry long_side = box(SizeKind::fit, 1920, 1920), full_hd = box(SizeKind::fit, 1920, 1080);
    const SizeGeometry square = box(SizeKind::fill, 1080, 1080);
    // A fill of 1080x1080 scales 4000x3000 by 0.36 to 1440x1080 and keeps 1080 columns from (1440
    // - 1080) / 2 = 180. An odd rest rounds down: 1081 to 1000 starts at 40. With only-shrink,
    // 800x2000 keeps its size because covering the box would enlarge it; only its height is cut,
    // from (2000 - 1080) / 2 = 460. A stretch of 600x4000 to 640x480 would widen it, so neither
    // side changes.
    const Case cases[] = {
        // "Long side 1920" for landscape and portrait alike.
        {long_side, {4000, 3000}, false, whole(1920, 1440)},
        {long_side, {3000, 4000}, false, whole(1440, 1920)},
        {full_hd, {4000, 3000}, false, whole(1440, 1080)},
        {full_hd, {4000, 1000}, false, whole(1920, 480)},
        {full_hd, {3840, 2160}, false, whole(1920, 1080)},
        {full_hd, {1000, 333}, false, whole(1920, 639)},  // 639.36, rounded down
        {box(SizeKind::fit, 500, 500), {1000, 333}, false, whole(500, 166)},
        {box(SizeKind::fit, 100, 100), {10000, 10}, false, whole(100, 1)},  // 0.1 is kept as one pixel
        // A fit enlarges, unless only-shrink keeps a picture inside the box as it is.
        {long_side, {100, 50}, false, whole(1920, 960)},
        {long_side, {100, 50}, true, whole(100, 50)},
        {long_side, {1920, 1920}, true, whole(1920, 1920)},
        {long_side, {2000, 500}, true, whole(1920, 480)},
        // A fill covers the box and keeps its middle.
        {square, {4000, 3000}, false, {{1440, 1080}, {180, 0, 1080, 1080}}},
        {square, {3000, 4000}, false, {{1080, 1440}, {0, 180, 1080, 1080}}},
        {square, {1080, 1080}, false, whole(1080, 1080)},
        {box(SizeKind::fill, 1000, 1000), {1081, 1000}, false, {{1081, 1000}, {40, 0, 1000, 1000}}},
        {box(SizeKind::fill, 100, 100), {333, 1000}, false, {{100, 300}, {0, 100, 100, 100}}},
        {box(SizeKind::fill, 1920, 1080), {1000, 1000}, false, {{1920, 1920}, {0, 420, 1920, 1080}}},
        {box(SizeKind::fill, 100, 100), {1, 30000}, false, {{100, 3000000}, {0, 1499950, 100, 100}}},
        {box(SizeKind::fill, 100, 100), {30000, 1}, false, {{3000000, 100}, {1499950, 0, 100, 100}}},
        // With only-shrink it never enlarges: the part of the box the picture covers is kept.
        {square, {800, 600}, true, whole(800, 600)},
        {square, {800, 2000}, true, {{800, 2000}, {0, 460, 800, 1080}}},
        {square, {4000, 3000}, true, {{1440, 1080}, {180, 0, 1080, 1080}}},
        {square, {800, 600}, false, {{1440, 1080}, {180, 0, 1080, 1080}}},
        // A stretch takes the box as it is.
        {box(SizeKind::stretch, 640, 480), {3000, 4000}, false, whole(640, 480)},
        {box(SizeKind::stretch, 640, 480), {600, 4000}, true, whole(600, 4000)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sized_picture(c.geometry, c.picture, c.only_shrink), c.expected)
            << size_geometry_text(c.geometry) << " on " << c.picture.width << "x" << c.picture.height
            << (c.only_shrink ? " only shrinking" : "");
}

TEST(SizeGeometry, AFitIsTheLargestInsideAndAFillTheSmallestCovering)
{
    // One-pixel sides, extreme strips and nearly equal sides are the shapes where rounding could
    // break the bounds below.
    const TargetSize pictures[] = {{4000, 3000}, {3000, 4000}, {1, 1}, {7, 3}, {3, 7}, {1000, 333}, {6000, 1}, {1, 6000},
                                   {32768, 32767}, {17, 17}};
    const TargetSize boxes[] = {{1920, 1080}, {1080, 1920}, {1, 1}, {320, 320}, {32768, 1}, {5, 9}, {32768, 32768}};
    for (const TargetSize picture : pictures) {
        for (const TargetSize b : boxes) {
            const std::string what = std::to_string(picture.width) + "x" + std::to_string(picture.height) + " in " +
                                     std::to_string(b.width) + "x" + std::to_string(b.height);
            const TargetSize fit = fitted_size(picture, b, false);
            EXPECT_TRUE(fit.width <= b.width && fit.height <= b.height) << what;
            // Touching the box on at least one side is what makes the fit the largest one; being
            // inside alone would also hold for a single pixel.
            EXPECT_TRUE(fit.width == b.width || fit.height == b.height) << what;
            // One pixel more on the free side would leave the picture's aspect.
            if (fit.width == b.width && fit.height > 1) {
                // The aspect is compared by cross-multiplying, without division. For 1000x333 in
                // 1920x1080 the height 639 gives 639000 against 639360, and 640 would exceed it. A
                // height of 1 is left out because it may be rounded up from less: 6000x1 in
                // 320x320 would come to 0.05.
                EXPECT_LE(std::int64_t{fit.height} * picture.width, std::int64_t{picture.height} * fit.width) << what;
            }
            const TargetSize fill = filled_size(picture, b, false);
            EXPECT_TRUE(fill.width >= b.width && fill.height >= b.height) << what;
            EXPECT_TRUE(fill.width == b.width || fill.height == b.height) << what;
            // The cut must have exactly the box's size and lie inside the filled picture, which it
            // can because a fill is at least as large as the box on both sides.
            const CropRect kept = centred_crop(fill, b);
            EXPECT_EQ(kept.width, b.width) << what;
            EXPECT_EQ(kept.height, b.height) << what;
            EXPECT_LE(kept.left + kept.width, fill.width) << what;
            EXPECT_LE(kept.top + kept.height, fill.height) << what;
            // An odd rest leaves the extra pixel after the cut: 81 spare columns split into 40
            // before and 41 behind.
            EXPECT_LE(fill.width - kept.width - 2 * kept.left, 1) << what;  // centred
            EXPECT_LE(fill.height - kept.height - 2 * kept.top, 1) << what;
            // With only-shrink no side may exceed the picture's own, whatever the box.
            for (const TargetSize sized : {fitted_size(picture, b, true), filled_size(picture, b, true)})
                EXPECT_TRUE(sized.width <= picture.width && sized.height <= picture.height) << what;
        }
    }
}

// The settings of the single options that one size stands for.
RunSettings single_options(const SizeGeometry& geometry, bool only_shrink)
{
    RunSettings settings;
    settings.only_shrink = only_shrink;
    if (geometry.kind == SizeKind::percent) {
        settings.size = Percentage{geometry.percentage};
        return settings;
    }
    // A length left unset lets the size rule derive that side from the aspect; a stretch sets
    // both. A fit or fill has no single option and would leave both unset, so callers must not
    // pass one.
    Lengths lengths;
    if (geometry.kind == SizeKind::width || geometry.kind == SizeKind::stretch)
        lengths.width = geometry.width;
    if (geometry.kind == SizeKind::height || geometry.kind == SizeKind::stretch)
        lengths.height = geometry.height;
    settings.size = lengths;
    return settings;
}

TEST(SizeGeometry, OneSizeSizesAsItsSingleOption)
{
    const SizeGeometry geometries[] = {percent(50), percent(1), percent(99), box(SizeKind::width, 800, 0),
                              box(SizeKind::width, 8000, 0), box(SizeKind::height, 0, 600),
                              box(SizeKind::stretch, 640, 480), box(SizeKind::width, 32768, 0)};
    // At 50% the odd 101x101 brings in rounding, and at 1% the one-pixel sides would fall below a
    // pixel. 640x480 is exactly the stretch box.
    const TargetSize pictures[] = {{4000, 3000}, {3000, 4000}, {1, 500}, {500, 1}, {101, 101}, {70000, 70000}, {640, 480}};
    // The expected side is wrapped in whole(), so this also checks that none of these kinds cuts
    // anything off.
    for (const SizeGeometry& geometry : geometries)
        for (const TargetSize picture : pictures)
            for (const bool only_shrink : {false, true})
                EXPECT_EQ(sized_picture(geometry, picture, only_shrink),
                          whole(target_size(single_options(geometry, only_shrink), picture.width, picture.height)))
                    << size_geometry_text(geometry) << " on " << picture.width << "x" << picture.height;
    // A fit to a box as wide as the picture is long follows the height rule, and the reverse.
    EXPECT_EQ(fitted_size({4000, 3000}, {32768, 600}, false), target_size(single_options(box(SizeKind::height, 0, 600), false), 4000, 3000));
    // Of the two factors 800 / 4000 is far the smaller, so the side of 32768 never limits and the
    // result is 800x600, as with the width alone.
    EXPECT_EQ(fitted_size({4000, 3000}, {800, 32768}, false), target_size(single_options(box(SizeKind::width, 800, 0), false), 4000, 3000));
}

TEST(SizeGeometry, EverySizeIsTheSizeRuleItStandsFor)
{
    const SizeGeometry geometries[] = {percent(50), box(SizeKind::width, 800, 0), box(SizeKind::height, 0, 600),
                                       box(SizeKind::fit, 1920, 1080), box(SizeKind::fill, 1080, 1080),
                                       box(SizeKind::stretch, 640, 480)};
    const TargetSize pictures[] = {{4000, 3000}, {3000, 4000}, {1, 500}, {640, 480}};
    for (const SizeGeometry& geometry : geometries)
        for (const TargetSize picture : pictures)
            for (const bool only_shrink : {false, true}) {
                SizeRule rule;
                // The geometry becomes the rule's size choice. The scaled size has to be worked
                // out first, since kept_part takes it to place the cut; for a fill that cut is
                // smaller than the scaled picture.
                rule.size = size_choice(geometry);
                rule.only_shrink = only_shrink;
                const TargetSize scaled = target_size(rule, picture.width, picture.height);
                EXPECT_EQ(sized_picture(geometry, picture, only_shrink), (SizedPicture{scaled, kept_part(rule, scaled)}))
                    << size_geometry_text(geometry) << " on " << picture.width << "x" << picture.height;
            }
}

// A raster whose every pixel says where it is.
TBitmap numbered_raster(std::int32_t width, std::int32_t height)
{
    TBitmap raster;
    raster.allocate(PixelFormat::bits24, width, height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint8_t* pixel = raster.row(y) + 3 * x;
            // Column and row each go into one byte, so pixels are distinct only up to 256 columns
            // and rows; a larger raster would repeat its numbers.
            pixel[0] = static_cast<std::uint8_t>(x);
            pixel[1] = static_cast<std::uint8_t>(y);
            pixel[2] = 7;
        }
    return raster;
}

// Copies the part pixel by pixel, three bytes each. The part must lie inside the raster, as
// nothing here checks its bounds.
TBitmap part_of(const TBitmap& raster, const CropRect& part)
{
    TBitmap kept;
    kept.allocate(PixelFormat::bits24, part.width, part.height);
    for (std::int32_t y = 0; y < part.height; ++y)
        for (std::int32_t x = 0; x < part.width; ++x)
            std::copy_n(raster.row(part.top + y) + 3 * (part.left + x), 3, kept.row(y) + 3 * x);
    return kept;
}

bool same_pixels(const TBitmap& a, const TBitmap& b)
{
    // Has to come first: the loop reads rows of b by the width and height of a.
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    for (std::int32_t y = 0; y < a.height(); ++y)
        if (!std::equal(a.row(y), a.row(y) + 3 * a.width(), b.row(y)))
            return false;
    return true;
}

TEST(SizeGeometry, ACutInTheStoredPixelsIsTheCutOfThePictureAsSeen)
{
    // Uneven sides make a swapped width and height show, and the numbered pixels give away a
    // mirrored or shifted cut.
    const TBitmap stored = numbered_raster(7, 4);
    // Four of the orientations show the 7x4 raster as 4x7, so each part has to fit into both: none
    // reaches beyond column 4 or row 4.
    const CropRect seen_parts[] = {{1, 0, 3, 2}, {0, 2, 4, 2}, {2, 1, 1, 1}};
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const TBitmap seen = upright(stored, orientation);
        for (const CropRect& part : seen_parts) {
            // The cut made before turning must equal the cut made after it. In orientation 6 the
            // seen pixel x,y is the stored pixel y,3-x, so the seen part 3x2 at 1,0 is the stored
            // part 2x3 at 0,0.
            const CropRect in_stored = stored_crop(part, {stored.width(), stored.height()}, orientation);
            EXPECT_TRUE(same_pixels(upright(part_of(stored, in_stored), orientation), part_of(seen, part)))
                << "orientation " << orientation << ", part at " << part.left << "," << part.top;
        }
    }
}

TEST(SizeGeometry, APictureWithoutPixelsIsRefusedAsTheWidthRuleRefusesIt)
{
    try {
        // A picture of 0x0 has no aspect to scale by. The call has to throw; if it returns, the
        // next line fails the test.
        sized_picture(box(SizeKind::fit, 800, 600), {0, 0}, false);
        FAIL() << "no failure";
    } catch (const Error& failure) {
        EXPECT_EQ(failure.cause(), EngineFailure::division_by_zero);
    }
}

}  // namespace
}  // namespace fv
