/*
 * Decides which metadata of a source picture goes into its resized result. Colour information is
 * carried over unless everything is stripped, while XMP, texts and EXIF also need keep_metadata.
 * Orientation is settled last, since it must survive even without the other EXIF data.
 */
#include "engine/photo_metadata.h"

#include "engine/exif.h"

#include <algorithm>

namespace fv {

namespace {

// The profile header's data colour space, bytes 16 to 19.
bool describes_rgb(const std::vector<std::uint8_t>& profile)
{
    // The fourth byte is a space, part of the signature; a profile shorter than the 128-byte
    // header is refused before byte 16 is read.
    static constexpr std::uint8_t rgb[4] = {'R', 'G', 'B', ' '};
    return profile.size() >= 128 && std::equal(rgb, rgb + 4, profile.begin() + 16);
}

}  // namespace

PhotoMetadata metadata_for_result(const PhotoMetadata& source, const RunSettings& settings, std::int32_t width,
                                  std::int32_t height, int source_orientation)
{
    PhotoMetadata result;
    // Stripping wins over keep_metadata.
    if (settings.strip_metadata)
        return result;
    if (describes_rgb(source.icc_profile)) {
        result.icc_profile = source.icc_profile;
        result.icc_name = source.icc_name;
    }
    result.srgb_intent = source.srgb_intent;
    // With auto_orient the pixels are already upright, so keeping a 6 here would make viewers turn
    // them again.
    const int orientation = settings.auto_orient ? 1 : source_orientation;
    if (settings.keep_metadata) {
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
