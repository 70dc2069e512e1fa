#include "metadata/photo_metadata.h"

#include "metadata/exif.h"
#include "platform/byte_order.h"
#include "platform/owned.h"

#include <lcms2.h>

#include <algorithm>

namespace fv {

namespace {

constexpr std::size_t profile_header_size = 128;

using Profile = Owned<void, cmsCloseProfile>;

// A profile whose header's size fits its bytes and whose tags lie inside
// that size, opened by lcms2; null otherwise. A broken one would travel into
// results whose readers trust it (lcms2 alone passes over tags beyond the end).
Profile opened_profile(const std::vector<std::uint8_t>& profile)
{
    if (profile.size() < profile_header_size + 4)
        return Profile(nullptr);
    const std::uint32_t size = load_u32(profile.data(), ByteOrder::big);
    if (size < profile_header_size + 4 || size > profile.size())
        return Profile(nullptr);
    const std::uint32_t tags = load_u32(profile.data() + profile_header_size, ByteOrder::big);
    if (tags > (size - profile_header_size - 4) / 12)
        return Profile(nullptr);
    for (std::size_t i = 0; i < tags; ++i) {
        const std::uint8_t* tag = profile.data() + profile_header_size + 4 + 12 * i;
        const std::uint32_t offset = load_u32(tag + 4, ByteOrder::big), length = load_u32(tag + 8, ByteOrder::big);
        if (offset > size || length > size - offset)
            return Profile(nullptr);
    }
    return Profile(cmsOpenProfileFromMem(profile.data(), size));
}

// The profile header's data colour space, bytes 16 to 19.
bool describes_rgb(const std::vector<std::uint8_t>& profile)
{
    static constexpr std::uint8_t rgb[4] = {'R', 'G', 'B', ' '};
    return profile.size() >= 128 && std::equal(rgb, rgb + 4, profile.begin() + 16);
}

// lcms2 builds a transform between the two, as libjxl asks for one:
// relative colorimetric, unoptimised. Building reads every tag the transform
// needs, so a missing or mistyped one fails here; the transform is never
// used, so nothing is precomputed for it.
bool transforms(cmsHPROFILE from, cmsHPROFILE to)
{
    const Owned<void, cmsDeleteTransform> transform(cmsCreateTransform(
        from, TYPE_RGB_8, to, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE));
    return transform != nullptr;
}

ProfileUse checked_use(const std::vector<std::uint8_t>& profile)
{
    const Profile opened = opened_profile(profile);
    if (opened == nullptr || cmsGetColorSpace(opened.get()) != cmsSigRgbData)
        return ProfileUse::dropped;
    const Profile srgb(cmsCreate_sRGBProfile());
    if (srgb == nullptr || !transforms(opened.get(), srgb.get()))
        return ProfileUse::dropped;
    return transforms(srgb.get(), opened.get()) ? ProfileUse::carried : ProfileUse::converted;
}

}  // namespace

ProfileUse profile_use(const std::vector<std::uint8_t>& profile)
{
    if (!describes_rgb(profile))
        return ProfileUse::dropped;
    // A file's every result, and an animation's every frame, asks again, and
    // the check takes a millisecond: each thread keeps its last answer.
    thread_local std::vector<std::uint8_t> last_profile;
    thread_local ProfileUse last_use = ProfileUse::dropped;
    if (profile != last_profile) {
        last_use = checked_use(profile);
        last_profile = profile;
    }
    return last_use;
}

PhotoMetadata metadata_for_result(const PhotoMetadata& source, MetadataPolicy policy, std::int32_t width,
                                  std::int32_t height, int orientation)
{
    PhotoMetadata result;
    if (policy == MetadataPolicy::none)
        return result;
    if (usable_profile(source.icc_profile)) {
        result.icc_profile = source.icc_profile;
        result.icc_name = source.icc_name;
    }
    result.srgb_intent = source.srgb_intent;
    if (policy == MetadataPolicy::all) {
        result.xmp = source.xmp;
        result.texts = source.texts;
        if (!source.exif.empty())
            result.exif = rewritten_exif(source.exif, orientation, static_cast<std::uint32_t>(std::max(width, 0)),
                                         static_cast<std::uint32_t>(std::max(height, 0)));
    }
    // A damaged block is dropped, but how the picture is to be shown is not.
    if (result.exif.empty() && orientation != 1)
        result.exif = orientation_only_exif(orientation);
    return result;
}

}  // namespace fv
