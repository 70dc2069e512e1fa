// The marker segments that carry a JPEG's metadata: EXIF and XMP in APP1,
// the ICC profile in APP2 (split over several segments when large), and
// comments in COM.
#pragma once

#include "metadata/photo_metadata.h"

#include <cstdint>
#include <span>
#include <vector>

namespace fv {

inline constexpr int jpeg_marker_app1 = 0xE1;
inline constexpr int jpeg_marker_app2 = 0xE2;
inline constexpr int jpeg_marker_com = 0xFE;
// The most a marker segment holds after its length field.
inline constexpr std::size_t jpeg_max_marker_data = 65533;

struct JpegMarker {
    int code = 0;
    std::vector<std::uint8_t> data;  // without the marker and length bytes
};

// What the segments of a file say, in file order. A profile whose pieces do
// not add up (a piece missing or twice, counts that differ) is left out.
PhotoMetadata metadata_from_markers(std::span<const JpegMarker> markers);

// The segments that carry metadata, in the order they are written after the
// file's header: EXIF, XMP, the ICC profile, comments. What does not fit a
// segment (an EXIF block or XMP packet near 64 KiB, a profile of more than
// 255 pieces) is left out.
std::vector<JpegMarker> markers_for_metadata(const PhotoMetadata& metadata);

}  // namespace fv
