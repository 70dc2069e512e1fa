// Colour profiles made with lcms2 for the tests: sound ones, and damaged ones
// that lcms2 still opens but cannot build a transform from.
#pragma once

#include "platform/owned.h"

#include <lcms2.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fv::test {

using LcmsProfile = Owned<void, cmsCloseProfile>;

inline std::vector<std::uint8_t> saved_profile(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    return bytes;
}

// Adobe RGB's primaries with a plain gamma of 2.2: a matrix-shaper profile.
inline LcmsProfile wide_gamut_lcms_profile()
{
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    const Owned<cmsToneCurve, cmsFreeToneCurve> gamma(cmsBuildGamma(nullptr, 2.2));
    cmsToneCurve* curves[3] = {gamma.get(), gamma.get(), gamma.get()};
    return LcmsProfile(cmsCreateRGBProfile(&white, &primaries, curves));
}

inline std::vector<std::uint8_t> wide_gamut_icc() { return saved_profile(wide_gamut_lcms_profile().get()); }

inline std::vector<std::uint8_t> grey_icc()
{
    const Owned<cmsToneCurve, cmsFreeToneCurve> gamma(cmsBuildGamma(nullptr, 2.2));
    const LcmsProfile profile(cmsCreateGrayProfile(cmsD50_xyY(), gamma.get()));
    return saved_profile(profile.get());
}

// The wide-gamut profile without its red curve: lcms2 opens it, but has no
// way from its colours to any other.
inline std::vector<std::uint8_t> icc_without_red_curve()
{
    const LcmsProfile profile = wide_gamut_lcms_profile();
    cmsWriteTag(profile.get(), cmsSigRedTRCTag, nullptr);
    return saved_profile(profile.get());
}

// The wide-gamut profile whose green column is a curve: a tag of the wrong type.
inline std::vector<std::uint8_t> icc_with_curve_for_colorant()
{
    const LcmsProfile profile = wide_gamut_lcms_profile();
    cmsLinkTag(profile.get(), cmsSigGreenColorantTag, cmsSigGreenTRCTag);
    return saved_profile(profile.get());
}

// A profile whose way into the connection space is a table (an A2B0 lut16)
// and whose table's input channels say 5 where the profile's colour space has
// 3: lcms2 reads the header, but the table fits no transform.
inline std::vector<std::uint8_t> icc_with_broken_table()
{
    const LcmsProfile profile(cmsCreateProfilePlaceholder(nullptr));
    cmsSetProfileVersion(profile.get(), 2.1);
    cmsSetDeviceClass(profile.get(), cmsSigDisplayClass);
    cmsSetColorSpace(profile.get(), cmsSigRgbData);
    cmsSetPCS(profile.get(), cmsSigLabData);
    const Owned<cmsPipeline, cmsPipelineFree> table(cmsPipelineAlloc(nullptr, 3, 3));
    cmsStage* grid = cmsStageAllocCLut16bit(nullptr, 2, 3, 3, nullptr);
    cmsPipelineInsertStage(table.get(), cmsAT_BEGIN, grid);
    cmsWriteTag(profile.get(), cmsSigAToB0Tag, table.get());
    cmsWriteTag(profile.get(), cmsSigMediaWhitePointTag, cmsD50_XYZ());
    std::vector<std::uint8_t> bytes = saved_profile(profile.get());
    // The lut16's input channel count: the tag's ninth byte.
    const std::uint32_t count = std::uint32_t{bytes[128]} << 24 | std::uint32_t{bytes[129]} << 16 |
                                std::uint32_t{bytes[130]} << 8 | bytes[131];
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* tag = bytes.data() + 132 + 12 * i;
        if (std::memcmp(tag, "A2B0", 4) == 0) {
            const std::uint32_t offset = std::uint32_t{tag[4]} << 24 | std::uint32_t{tag[5]} << 16 |
                                         std::uint32_t{tag[6]} << 8 | tag[7];
            bytes[offset + 8] = 5;
        }
    }
    return bytes;
}

// An input profile whose only way is a table into the connection space (the
// curves and matrix of the wide-gamut profile in an A2B0 lutAtoB): colours
// can be turned from it into sRGB, but none into it.
inline std::vector<std::uint8_t> one_way_icc()
{
    const LcmsProfile profile(cmsCreateProfilePlaceholder(nullptr));
    cmsSetProfileVersion(profile.get(), 4.3);
    cmsSetDeviceClass(profile.get(), cmsSigInputClass);
    cmsSetColorSpace(profile.get(), cmsSigRgbData);
    cmsSetPCS(profile.get(), cmsSigXYZData);
    const Owned<cmsToneCurve, cmsFreeToneCurve> gamma(cmsBuildGamma(nullptr, 2.2));
    cmsToneCurve* curves[3] = {gamma.get(), gamma.get(), gamma.get()};
    // Adobe RGB's primaries adapted to D50, in lcms2's encoding of XYZ.
    constexpr double encoded = 1 + 32767.0 / 32768.0;
    const double matrix[9] = {0.6097559 / encoded, 0.2052401 / encoded, 0.1492240 / encoded,
                              0.3111242 / encoded, 0.6256560 / encoded, 0.0632197 / encoded,
                              0.0194811 / encoded, 0.0608902 / encoded, 0.7448387 / encoded};
    const Owned<cmsPipeline, cmsPipelineFree> table(cmsPipelineAlloc(nullptr, 3, 3));
    cmsPipelineInsertStage(table.get(), cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, curves));
    cmsPipelineInsertStage(table.get(), cmsAT_END, cmsStageAllocMatrix(nullptr, 3, 3, matrix, nullptr));
    // A lutAtoB holds curves, then a matrix, then curves again.
    cmsPipelineInsertStage(table.get(), cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(profile.get(), cmsSigAToB0Tag, table.get());
    cmsWriteTag(profile.get(), cmsSigMediaWhitePointTag, cmsD50_XYZ());
    return saved_profile(profile.get());
}

// profile grown to size bytes (its header saying so), the rest a pattern
// that shows any reordering of the pieces a JPEG splits it into.
inline std::vector<std::uint8_t> padded_icc(std::vector<std::uint8_t> profile, std::size_t size)
{
    for (std::size_t i = profile.size(); i < size; ++i)
        profile.push_back(static_cast<std::uint8_t>(i * 7 + i / 251));
    for (int i = 0; i < 4; ++i)
        profile[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
    return profile;
}

struct NamedProfile {
    std::string what;
    std::vector<std::uint8_t> bytes;
};

// Profiles lcms2 opens but cannot build a transform from or to.
inline std::vector<NamedProfile> untransformable_profiles()
{
    return {{"an RGB profile without its red curve", icc_without_red_curve()},
            {"an RGB profile with a curve for a colorant", icc_with_curve_for_colorant()},
            {"a table-based profile with a broken table", icc_with_broken_table()}};
}

}  // namespace fv::test
