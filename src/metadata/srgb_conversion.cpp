/*
 * Builds an lcms2 transform from a picture's profile to sRGB, tries it on a fixed set of colours
 * and, if any of them moves by more than one level, runs the raster's rows through it in place. A
 * false result means the raster was not touched, because the checks and the transforms all come
 * before the first row is written. Profiles and transforms sit in owning handles, so the early
 * returns release them too.
 */
#include "metadata/srgb_conversion.h"

#include "platform/owned.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace fv {

namespace {

using Profile = Owned<void, cmsCloseProfile>;
using Transform = Owned<void, cmsDeleteTransform>;

Transform transform_to_srgb(cmsHPROFILE source, cmsUInt32Number format)
{
    const Profile srgb(cmsCreate_sRGBProfile());
    if (srgb == nullptr)
        return Transform(nullptr);
    // Input and output share one format so that a row can be converted in place. The alpha flag
    // makes lcms2 carry the fourth channel across as it is.
    return Transform(cmsCreateTransform(source, format, srgb.get(), format, INTENT_RELATIVE_COLORIMETRIC,
                                        cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_COPY_ALPHA));
}

// Every level of grey and a cube of colours: a profile that maps them all
// within a level of themselves is sRGB, or as near it as rounding tells.
bool leaves_colours_alone(cmsHTRANSFORM transform)
{
    constexpr int steps = 9;  // 0, 32, ..., 255 on each side of the cube
    std::array<std::uint8_t, 3 * (256 + steps * steps * steps)> probe{};
    std::size_t at = 0;
    for (int grey = 0; grey < 256; ++grey, at += 3)
        probe[at] = probe[at + 1] = probe[at + 2] = static_cast<std::uint8_t>(grey);
    // Step 8 gives 256, which would wrap to 0 in a byte, so it is capped at 255.
    auto level = [](int step) { return static_cast<std::uint8_t>(std::min(255, step * 32)); };
    for (int b = 0; b < steps; ++b)
        for (int g = 0; g < steps; ++g)
            for (int r = 0; r < steps; ++r, at += 3)
                probe[at] = level(b), probe[at + 1] = level(g), probe[at + 2] = level(r);
    std::array<std::uint8_t, probe.size()> seen{};
    cmsDoTransform(transform, probe.data(), seen.data(), static_cast<cmsUInt32Number>(probe.size() / 3));
    for (std::size_t i = 0; i < probe.size(); ++i) {
        if (std::abs(int{probe[i]} - int{seen[i]}) > 1)
            return false;
    }
    return true;
}

}  // namespace

bool convert_to_srgb(TBitmap& raster, const std::vector<std::uint8_t>& profile)
{
    const bool alpha = raster.pixel_format() == PixelFormat::bits32;
    if (profile.empty() || raster.empty() || (!alpha && raster.pixel_format() != PixelFormat::bits24))
        return false;
    const Profile source(cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
    if (source == nullptr || cmsGetColorSpace(source.get()) != cmsSigRgbData)
        return false;
    // This transform both answers the probe and converts 24-bit rows; the one with alpha is only
    // built once the probe has shown a difference.
    const Transform probe = transform_to_srgb(source.get(), TYPE_BGR_8);
    if (probe == nullptr || leaves_colours_alone(probe.get()))
        return false;
    const Transform transform = alpha ? transform_to_srgb(source.get(), TYPE_BGRA_8) : Transform(nullptr);
    cmsHTRANSFORM rows = alpha ? transform.get() : probe.get();
    if (rows == nullptr)
        return false;
    for (std::int32_t y = 0; y < raster.height(); ++y) {
        std::uint8_t* row = raster.row(y);
        cmsDoTransform(rows, row, row, static_cast<cmsUInt32Number>(raster.width()));
    }
    return true;
}

}  // namespace fv
