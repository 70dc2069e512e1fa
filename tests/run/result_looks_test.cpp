// Every kind of source, written to every result format, looks like its
// source: sized and turned as it is seen, its colours as an sRGB screen shows
// them.
#include "formats/format_table.h"
#include "metadata/photo_metadata.h"
#include "pixels/orientation.h"
#include "platform/byte_sink.h"
#include "platform/owned.h"
#include "run/file_collection.h"
#include "run/file_job.h"
#include "support/codecs.h"
#include "support/decode.h"
#include "support/exif_maker.h"
#include "support/made_profiles.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace fv {
namespace {

// A profile of Adobe RGB's primaries and gamma: its saturated green lies
// outside sRGB, so a result that drops it without converting looks washed out.
std::vector<std::uint8_t> wide_gamut_profile()
{
    // The white point is D65. One gamma curve serves red, green and blue alike, so the array holds
    // the same pointer three times while a single owner frees it.
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    const Owned<cmsToneCurve, cmsFreeToneCurve> gamma(cmsBuildGamma(nullptr, 2.2));
    cmsToneCurve* curves[3] = {gamma.get(), gamma.get(), gamma.get()};
    const Owned<void, cmsCloseProfile> profile(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsUInt32Number size = 0;
    // Without a buffer this call only reports the size needed; the second call, after the vector
    // has that size, writes the profile. The same two steps are in srgb_profile().
    cmsSaveProfileToMem(profile.get(), nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(profile.get(), bytes.data(), &size);
    return bytes;
}

// What lcms2 makes of a colour of the profile on an sRGB screen.
Rgb as_srgb(const std::vector<std::uint8_t>& profile, Rgb colour)
{
    const Owned<void, cmsCloseProfile> source(
        cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
    const Owned<void, cmsCloseProfile> srgb(cmsCreate_sRGBProfile());
    // The expected colours depend on the intent and flags chosen here: relative colorimetric maps
    // white to white, and black point compensation does the same for black.
    const Owned<void, cmsDeleteTransform> transform(cmsCreateTransform(
        source.get(), TYPE_RGB_8, srgb.get(), TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION));
    const std::uint8_t in[3] = {colour.red, colour.green, colour.blue};
    std::uint8_t out[3] = {};
    // The last argument counts pixels, not bytes: one pixel is three bytes in and three out.
    cmsDoTransform(transform.get(), in, out, 1);
    return {out[0], out[1], out[2]};
}

constexpr Rgb field{40, 190, 60};   // a saturated green
constexpr Rgb marker{200, 60, 50};  // the stored picture's top left quarter
// The sides differ, 4 to 3, so a result that was not turned shows in its height as well as in its
// colours.
constexpr std::int32_t source_width = 256, source_height = 192;

TBitmap marked_picture()
{
    TBitmap picture;
    picture.allocate(PixelFormat::bits24, source_width, source_height);
    for (std::int32_t y = 0; y < source_height; ++y) {
        std::uint8_t* row = picture.row(y);
        for (std::int32_t x = 0; x < source_width; ++x) {
            const Rgb c = x < source_width / 2 && y < source_height / 2 ? marker : field;
            // A bits24 row holds blue, green, red in that order, so red goes to the third byte of
            // each pixel.
            row[3 * x] = c.blue, row[3 * x + 1] = c.green, row[3 * x + 2] = c.red;
        }
    }
    return picture;
}

enum class Profile : std::uint8_t { none, srgb, wide_gamut };

struct Source {
    const char* what;
    // Written with its dot. The test drops the dot to compare it with an entry of result_formats,
    // so both must spell a format alike: ".jpg" and "jpg", not "jpeg".
    const char* extension;
    int orientation;  // as its EXIF says; 1 without
    Profile profile;
};

const Source sources[] = {
    {"untagged jpeg", ".jpg", 1, Profile::none},
    {"jpeg of orientation 6", ".jpg", 6, Profile::none},
    {"wide-gamut png", ".png", 1, Profile::wide_gamut},
    {"wide-gamut jpeg of orientation 6", ".jpg", 6, Profile::wide_gamut},
    {"png of orientation 8", ".png", 8, Profile::none},
    {"png with an sRGB profile", ".png", 1, Profile::srgb},
};

std::vector<std::uint8_t> srgb_profile()
{
    const Owned<void, cmsCloseProfile> profile(cmsCreate_sRGBProfile());
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile.get(), nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(profile.get(), bytes.data(), &size);
    return bytes;
}

const char* const result_formats[] = {"jpg", "png", "gif", "bmp", "heic", "avif", "webp", "jxl"};

using test::Codecs;

Rgb colour_at(const TBitmap& raster, std::int32_t x, std::int32_t y)
{
    const ColourEntry c = raster.pixel(x, y);
    return {c.red, c.green, c.blue};
}

// Each channel is judged by itself and the limit is included: with a limit of 12, colours 12 apart
// in all three channels are near, but 13 in a single one is not.
bool near(Rgb a, Rgb b, int within)
{
    return std::abs(a.red - b.red) <= within && std::abs(a.green - b.green) <= within &&
           std::abs(a.blue - b.blue) <= within;
}

std::string text(Rgb c)
{
    return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
}

// Each source is encoded to a file once, then run through prepare_result for each format, with and
// without its metadata. The result is decoded by its own codec, set upright by its tag, and probed
// in the middle of each quarter. A failed ASSERT ends the whole test, a failed EXPECT only marks
// that result.
TEST(ResultLooksLikeItsSource, InEveryFormatSizedTurnedAndColouredAsSeen)
{
    const std::vector<std::uint8_t> profile = wide_gamut_profile();
    const Rgb converted_field = as_srgb(profile, field), converted_marker = as_srgb(profile, marker);
    // The conversion shows: far beyond what any result loses.
    ASSERT_FALSE(near(converted_field, field, 30)) << text(converted_field);

    test::TempDir dir;
    Codecs codecs;
    for (const Source& source : sources) {
        EncodeOptions options;
        // The source's own loss counts towards the tolerance of 12 below, so it has to stay small.
        options.quality = 95;
        if (source.orientation != 1)
            options.metadata.exif = test::make_exif({.orientation = source.orientation});
        if (source.profile != Profile::none) {
            options.metadata.icc_profile = source.profile == Profile::srgb ? srgb_profile() : profile;
            options.metadata.icc_name = "profile";
        }
        const std::string path = dir.file(std::string("source") + source.extension);
        ByteSink sink;
        codecs.by(source.extension).encode(marked_picture(), {}, options, sink);
        test::write_file(path, sink.take());
        const bool quarter_turn = swaps_sides(source.orientation);

        for (const bool strip : {false, true}) {
            // Taken as std::string, not const char*, so that the comparisons below compare text
            // instead of addresses.
            for (const std::string format : result_formats) {
                SCOPED_TRACE(testing::Message() << source.what << " to " << format << (strip ? " stripped" : ""));
                RunSettings settings;
                // Only the width is set, and it means the width as seen. The height follows the
                // aspect: 256x192 becomes 96x72, while a quarter turn makes it 192x256 and so
                // 96x128.
                settings.size = Lengths{96, std::nullopt};
                settings.metadata = strip ? MetadataPolicy::none : MetadataPolicy::appearance;
                PixelPool pixels(pixel_limit(settings));
                const ResultEncoder encoder = codecs.encoder("." + format);
                const PreparedResult result =
                    prepare_result(path, &codecs.by(source.extension), encoder, settings, pixels);
                ASSERT_FALSE(result.failure);
                const test::Decoded decoded = test::decode_bytes(*encoder.codec, result.bytes);

                // A tag stays only on a result of the source's own format
                // that carries metadata; every other result is upright.
                const bool keeps_tag = format == std::string(source.extension + 1) && !strip;
                // A jpeg of orientation 6 keeps its 6 as a jpg with metadata; stripped, or written
                // as png, it must come out with 1 and its pixels already turned.
                EXPECT_EQ(orientation_of(decoded.header), keeps_tag ? source.orientation : 1);
                const TBitmap seen = upright(decoded.raster, orientation_of(decoded.header));
                ASSERT_EQ(seen.width(), 96);
                ASSERT_EQ(seen.height(), quarter_turn ? 128 : 72);

                // Colours as seen: converted to sRGB where the profile cannot
                // or must not go with the result.
                // An sRGB profile needs no conversion.
                const bool holds_profile = format != "bmp" && format != "gif";
                const bool keeps_profile = source.profile != Profile::none && holds_profile && !strip;
                // A lossy JPEG XL result carries its colour space in its
                // codestream, and its reader renders it in sRGB.
                const bool shown_in_srgb = source.profile == Profile::wide_gamut && (!keeps_profile || format == "jxl");
                if (format != "jxl") {
                    EXPECT_EQ(decoded.header.metadata.icc_profile.empty(), !keeps_profile);
                }
                const Rgb expected_field = shown_in_srgb ? converted_field : field;
                const Rgb expected_marker = shown_in_srgb ? converted_marker : marker;
                // The stored top left quarter, wherever the orientation shows it.
                const std::int32_t w = seen.width(), h = seen.height();
                // Orientation 6 shows the stored top left at the top right, orientation 8 at the
                // bottom left. In a 96x128 result the marker is thus probed at 72,32 or 24,96; an
                // upright 96x72 one has it at 24,18. These are the middles of quarters, away from
                // the edges that scaling and lossy coding blur. A new orientation in sources needs
                // its own case here.
                const std::int32_t marker_x = source.orientation == 6 ? 3 * w / 4 : w / 4;
                const std::int32_t marker_y = source.orientation == 8 ? 3 * h / 4 : h / 4;
                const std::int32_t other_x = w - marker_x, other_y = h - marker_y;
                for (const auto& [x, y, expected] :
                     {std::tuple{marker_x, marker_y, expected_marker}, std::tuple{other_x, marker_y, expected_field},
                      std::tuple{marker_x, other_y, expected_field}, std::tuple{other_x, other_y, expected_field}}) {
                    const Rgb got = colour_at(seen, x, y);
                    // The tolerance of 12 allows for coding loss, yet stays well under the 30
                    // asserted above, so an unconverted field cannot pass for a converted one.
                    EXPECT_TRUE(near(got, expected, 12)) << x << "," << y << ": " << text(got) << " for " << text(expected);
                }
            }
        }
    }
}

// libjxl aborts the whole process on a profile it cannot build a transform
// from, and other readers fail on one or show it wrong: such a profile never
// reaches an encoder. Its pixels are converted where a transform to sRGB can
// be built, else left as they are.
TEST(ResultLooksLikeItsSource, AProfileWithoutTransformsBothWaysGoesToNoEncoder)
{
    struct Case {
        std::string what;
        std::vector<std::uint8_t> profile;
        ProfileUse use;
    };
    std::vector<Case> cases{{"a wide-gamut profile", test::wide_gamut_icc(), ProfileUse::carried},
                            {"a table into the connection space only", test::one_way_icc(), ProfileUse::converted}};
    for (test::NamedProfile& damaged : test::untransformable_profiles())
        cases.push_back({damaged.what, std::move(damaged.bytes), ProfileUse::dropped});

    test::TempDir dir;
    Codecs codecs;
    for (const Case& c : cases) {
        for (const char* extension : {".jpg", ".png"}) {
            EncodeOptions options;
            options.quality = 95;
            options.metadata.icc_profile = c.profile;
            TBitmap picture;
            picture.allocate(PixelFormat::bits24, 64, 48);
            for (std::int32_t y = 0; y < 48; ++y)
                for (std::int32_t x = 0; x < 64; ++x)
                    picture.row(y)[3 * x] = field.blue, picture.row(y)[3 * x + 1] = field.green,
                    picture.row(y)[3 * x + 2] = field.red;
            const std::string path = dir.file(std::string("source") + extension);
            ByteSink sink;
            codecs.by(extension).encode(picture, {}, options, sink);
            test::write_file(path, sink.take());
            ASSERT_EQ(test::decode_file(codecs.by(extension), path).header.metadata.icc_profile, c.profile);

            for (const std::string format : {"jxl", "jpg", "png", "webp", "heic", "avif"}) {
                SCOPED_TRACE(testing::Message() << c.what << " in " << extension << " to " << format);
                RunSettings settings;
                settings.size = Lengths{32, std::nullopt};
                PixelPool pixels(pixel_limit(settings));
                const ResultEncoder encoder = codecs.encoder("." + format);
                const PreparedResult result = prepare_result(path, &codecs.by(extension), encoder, settings, pixels);
                ASSERT_FALSE(result.failure);
                const test::Decoded decoded = test::decode_bytes(*encoder.codec, result.bytes);
                // A lossy JPEG XL result holds its colour space in its
                // codestream, and its reader renders it in sRGB.
                if (format != "jxl") {
                    EXPECT_EQ(decoded.header.metadata.icc_profile.empty(), c.use != ProfileUse::carried);
                }
                const bool shown_in_srgb =
                    c.use == ProfileUse::converted || (c.use == ProfileUse::carried && format == "jxl");
                const Rgb expected = shown_in_srgb ? as_srgb(c.profile, field) : field;
                const Rgb got = colour_at(decoded.raster, 16, 12);
                EXPECT_TRUE(near(got, expected, 12)) << text(got) << " for " << text(expected);
            }
        }
    }
}

}  // namespace
}  // namespace fv
