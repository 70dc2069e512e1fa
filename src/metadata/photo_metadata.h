// What a photograph carries beside its pixels: how it is to be turned, its
// colour profile, and the descriptions cameras and editors add.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fv {

struct PhotoText {
    std::string key;  // PNG text keyword; "Comment" for a JPEG comment
    std::string text;
    bool utf8 = false;  // from a PNG iTXt chunk; else Latin-1 or a comment's bytes
    friend bool operator==(const PhotoText&, const PhotoText&) = default;
};

struct PhotoMetadata {
    // The EXIF block as TIFF data (from its "II" or "MM" on), without the
    // "Exif\0\0" that JPEG puts before it. Also where the orientation lives.
    std::vector<std::uint8_t> exif;
    // An ICC colour profile, whole; its name only matters to PNG.
    std::vector<std::uint8_t> icc_profile;
    std::string icc_name;
    // PNG sRGB chunk: the rendering intent 0..3.
    std::optional<int> srgb_intent;
    // The XMP packet.
    std::string xmp;
    // JPEG comments and PNG texts other than XMP, in file order.
    std::vector<PhotoText> texts;

    bool has_colour() const noexcept { return !icc_profile.empty() || srgb_intent.has_value(); }
    friend bool operator==(const PhotoMetadata&, const PhotoMetadata&) = default;
};

// What a result keeps of its source's metadata.
enum class MetadataPolicy : std::uint8_t {
    appearance,  // only what changes how it looks: orientation and colour profile
    all,         // also the EXIF (its orientation tag rewritten), XMP and texts
    none,        // nothing beside the pixels
};

// What a result can make of its source's colour profile. Every result is
// RGB, and an encoder that converts colours itself (libjxl) aborts the whole
// process on a profile it cannot build a transform from: only a profile that
// passed lcms2's building of transforms both ways goes to an encoder.
enum class ProfileUse : std::uint8_t {
    dropped,    // none, or one nothing can be made of: the pixels stay as they are
    converted,  // its colours can be turned into sRGB, but none can be turned into it
    carried,    // whole, RGB, and transforms to sRGB and back can be built
};
ProfileUse profile_use(const std::vector<std::uint8_t>& profile);

// A profile a result may carry.
inline bool usable_profile(const std::vector<std::uint8_t>& profile)
{
    return profile_use(profile) == ProfileUse::carried;
}

// What a result of the given size carries of its source's metadata.
// orientation is what a viewer is to apply to the result's pixels (1 once
// they were turned upright); a tag says it under every policy but none. A
// profile is carried only where usable_profile says so: one for another
// colour space than RGB is dropped, since every result is RGB, and so is a
// broken one (its size or tags beyond its bytes, unreadable to lcms2, or
// one lcms2 builds no transform from); the pixels stay as they are.
PhotoMetadata metadata_for_result(const PhotoMetadata& source, MetadataPolicy policy, std::int32_t width,
                                  std::int32_t height, int orientation);

}  // namespace fv
