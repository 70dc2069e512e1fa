#include "heif/heif_colour.h"

#include "heif/heif_library.h"
#include "platform/owned.h"

#include <lcms2.h>

namespace fv {

namespace {

using ProfilePtr = Owned<void, cmsCloseProfile>;
using CurvePtr = Owned<cmsToneCurve, cmsFreeToneCurve>;

// Transfers of their own: the two plain gammas and linear light. Every other
// one, BT.709's, HDR curves and unspecified included, is shown as sRGB, as
// viewers do for SDR photos.
bool has_own_curve(int transfer)
{
    return transfer == heif_transfer_characteristic_ITU_R_BT_470_6_System_M ||
           transfer == heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G ||
           transfer == heif_transfer_characteristic_linear;
}

CurvePtr transfer_curve(int transfer)
{
    switch (transfer) {
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_M:
        return CurvePtr(cmsBuildGamma(nullptr, 2.2));
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G:
        return CurvePtr(cmsBuildGamma(nullptr, 2.8));
    case heif_transfer_characteristic_linear:
        return CurvePtr(cmsBuildGamma(nullptr, 1.0));
    default: {
        // IEC 61966-2-1: a linear toe, then a 2.4 power.
        const cmsFloat64Number srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
        return CurvePtr(cmsBuildParametricToneCurve(nullptr, 4, srgb));
    }
    }
}

// A matrix-shaper profile of the nclx primaries, white and curve; null when
// they make none (a white or primary at y = 0).
ProfilePtr profile_of(const heif_color_profile_nclx& nclx)
{
    const cmsCIExyY white{nclx.color_primary_white_x, nclx.color_primary_white_y, 1.0};
    const cmsCIExyYTRIPLE primaries{{nclx.color_primary_red_x, nclx.color_primary_red_y, 1.0},
                                    {nclx.color_primary_green_x, nclx.color_primary_green_y, 1.0},
                                    {nclx.color_primary_blue_x, nclx.color_primary_blue_y, 1.0}};
    const CurvePtr curve = transfer_curve(nclx.transfer_characteristics);
    if (!curve)
        return nullptr;
    cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
    return ProfilePtr(cmsCreateRGBProfile(&white, &primaries, curves));
}

// Primaries left unspecified are sRGB's, those of BT.709, whatever libheif
// fills in for them.
heif_color_profile_nclx with_bt709_primaries(heif_color_profile_nclx nclx)
{
    nclx.color_primary_red_x = 0.64f;
    nclx.color_primary_red_y = 0.33f;
    nclx.color_primary_green_x = 0.30f;
    nclx.color_primary_green_y = 0.60f;
    nclx.color_primary_blue_x = 0.15f;
    nclx.color_primary_blue_y = 0.06f;
    nclx.color_primary_white_x = 0.3127f;
    nclx.color_primary_white_y = 0.3290f;
    return nclx;
}

}  // namespace

std::unique_ptr<const SrgbTransform> srgb_transform(const heif_image_handle* handle, bool alpha)
{
    if (heif_image_handle_get_color_profile_type(handle) != heif_color_profile_type_nclx)
        return nullptr;
    heif_color_profile_nclx* raw = nullptr;
    const heif_error error = heif_image_handle_get_nclx_color_profile(handle, &raw);
    // Reserved values come as an error beside a description that is ours to free.
    const HeifNclxPtr nclx(raw);
    if (error.code != heif_error_Ok || !nclx)
        return nullptr;
    const bool srgb_primaries = nclx->color_primaries == heif_color_primaries_ITU_R_BT_709_5 ||
                                nclx->color_primaries == heif_color_primaries_unspecified;
    if (srgb_primaries && !has_own_curve(nclx->transfer_characteristics))
        return nullptr;

    const ProfilePtr source = profile_of(srgb_primaries ? with_bt709_primaries(*nclx) : *nclx);
    const ProfilePtr srgb(cmsCreate_sRGBProfile());
    if (!source || !srgb)
        return nullptr;
    void* transform = cmsCreateTransform(source.get(), alpha ? TYPE_RGBA_8 : TYPE_RGB_8, srgb.get(),
                                         alpha ? TYPE_BGRA_8 : TYPE_BGR_8, INTENT_RELATIVE_COLORIMETRIC,
                                         alpha ? cmsFLAGS_COPY_ALPHA : 0);
    if (transform == nullptr)
        return nullptr;
    return std::make_unique<const SrgbTransform>(transform);
}

void SrgbTransform::convert(const std::uint8_t* rgb, std::uint8_t* bgr, std::int32_t width) const noexcept
{
    cmsDoTransform(transform_.get(), rgb, bgr, static_cast<cmsUInt32Number>(width));
}

void SrgbTransform::Delete::operator()(void* transform) const noexcept { cmsDeleteTransform(transform); }

}  // namespace fv
