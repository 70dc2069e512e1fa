/*
 * Checks convert_to_srgb on rasters of a single pixel. Source profiles are built in memory with
 * lcms2 and serialised to bytes, the form the function takes. For a wide-gamut RGB profile the
 * result must equal that of an lcms2 transform set up in the test itself, with the alpha byte
 * untouched. For a missing, sRGB, grey or unusable profile the function must return false and
 * leave the pixel as it was.
 */
#include "metadata/srgb_conversion.h"

#include "platform/owned.h"
#include "support/icc_profile.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstring>

namespace fv {
namespace {

using Profile = Owned<void, cmsCloseProfile>;

std::vector<std::uint8_t> saved(cmsHPROFILE profile)
{
    // The first call passes no buffer and only reports the size needed; the second fills the
    // vector made to that size.
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    return bytes;
}

// Adobe RGB's primaries with a plain gamma of 2.2.
std::vector<std::uint8_t> wide_gamut()
{
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    const Owned<cmsToneCurve, cmsFreeToneCurve> gamma(cmsBuildGamma(nullptr, 2.2));
    // The array borrows the same curve three times while gamma stays its sole owner, so it is
    // freed once.
    cmsToneCurve* curves[3] = {gamma.get(), gamma.get(), gamma.get()};
    const Profile profile(cmsCreateRGBProfile(&white, &primaries, curves));
    return saved(profile.get());
}

std::vector<std::uint8_t> grey()
{
    const Owned<cmsToneCurve, cmsFreeToneCurve> gamma(cmsBuildGamma(nullptr, 2.2));
    const Profile profile(cmsCreateGrayProfile(cmsD50_xyY(), gamma.get()));
    return saved(profile.get());
}

TBitmap one_pixel(PixelFormat format, std::uint8_t blue, std::uint8_t green, std::uint8_t red)
{
    TBitmap raster;
    raster.allocate(format, 1, 1);
    // The order is blue, green, red. The fourth byte goes into a 32-bit row only; in a 24-bit row
    // it would land in the padding.
    const std::uint8_t pixel[4] = {blue, green, red, 77};
    std::memcpy(raster.row(0), pixel, format == PixelFormat::bits32 ? 4 : 3);
    return raster;
}

TEST(SrgbConversion, AWideGamutProfileIsConvertedAsLcms2DoesAndAlphaStays)
{
    const std::vector<std::uint8_t> profile = wide_gamut();
    // lcms2's own sRGB value for this green, relative colorimetric with black point compensation.
    const Profile source(cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
    const Profile srgb(cmsCreate_sRGBProfile());
    const Owned<void, cmsDeleteTransform> transform(cmsCreateTransform(
        source.get(), TYPE_BGR_8, srgb.get(), TYPE_BGR_8, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION));
    const std::uint8_t green[3] = {60, 190, 40};
    std::uint8_t expected[3] = {};
    cmsDoTransform(transform.get(), green, expected, 1);
    // Red must move more than 20 levels away from its 40, or the comparisons below would say
    // little about whether a conversion took place.
    ASSERT_GT(std::abs(int{expected[2]} - 40), 20);

    for (const PixelFormat format : {PixelFormat::bits24, PixelFormat::bits32}) {
        TBitmap raster = one_pixel(format, 60, 190, 40);
        EXPECT_TRUE(convert_to_srgb(raster, profile));
        const std::uint8_t* pixel = raster.row(0);
        EXPECT_EQ(pixel[0], expected[0]);
        EXPECT_EQ(pixel[1], expected[1]);
        EXPECT_EQ(pixel[2], expected[2]);
        if (format == PixelFormat::bits32) {
            EXPECT_EQ(pixel[3], 77);
        }
    }
}

TEST(SrgbConversion, PixelsStayWhereThereIsNothingToConvertFrom)
{
    const Profile srgb(cmsCreate_sRGBProfile());
    const struct {
        const char* what;
        std::vector<std::uint8_t> profile;
    } cases[] = {
        {"no profile", {}},
        {"sRGB already", saved(srgb.get())},
        {"a grey profile", grey()},
        {"bytes lcms2 cannot open", std::vector<std::uint8_t>(200, 7)},
        {"a profile without tags", test::test_icc_profile(132)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TBitmap raster = one_pixel(PixelFormat::bits24, 60, 190, 40);
        EXPECT_FALSE(convert_to_srgb(raster, c.profile));
        EXPECT_EQ(raster.pixel(0, 0), (ColourEntry{60, 190, 40, 0}));
    }
}

}  // namespace
}  // namespace fv
