/*
 * Converts between JPEG marker segments and PhotoMetadata, in both directions. Reading goes over
 * the segments once for EXIF, XMP and comments, telling the two APP1 kinds apart by the signature
 * that opens their data, then again to put the colour profile together from its numbered APP2
 * pieces. Writing sets the same signatures in front of each block and splits the profile again.
 * Metadata that does not qualify is skipped without an error, and the rest is still converted.
 */
#include "jpeg/jpeg_markers.h"

#include <algorithm>
#include <string_view>

namespace fv {

namespace {

// The explicit lengths keep the NUL bytes, where a string_view built from the pointer alone would
// stop.
constexpr std::string_view exif_signature{"Exif\0\0", 6};
constexpr std::string_view xmp_signature{"http://ns.adobe.com/xap/1.0/\0", 29};
constexpr std::string_view icc_signature{"ICC_PROFILE\0", 12};
// The signature, then the piece's number from 1 and the number of pieces.
constexpr std::size_t icc_header = icc_signature.size() + 2;
// 65533 - (12 + 2) = 65519 bytes of profile in one segment.
constexpr std::size_t icc_max_piece = jpeg_max_marker_data - icc_header;

bool starts_with(const std::vector<std::uint8_t>& data, std::string_view signature)
{
    return data.size() >= signature.size() && std::equal(signature.begin(), signature.end(), data.begin());
}

JpegMarker marker(int code, std::string_view signature, std::span<const std::uint8_t> body)
{
    JpegMarker out{code, {}};
    out.data.reserve(signature.size() + body.size());
    out.data.insert(out.data.end(), signature.begin(), signature.end());
    out.data.insert(out.data.end(), body.begin(), body.end());
    return out;
}

// An empty result stands both for no profile and for one whose pieces do not add up.
std::vector<std::uint8_t> whole_profile(std::span<const JpegMarker> markers)
{
    std::vector<const JpegMarker*> pieces;
    for (const JpegMarker& m : markers) {
        if (m.code == jpeg_marker_app2 && m.data.size() >= icc_header && starts_with(m.data, icc_signature))
            pieces.push_back(&m);
    }
    if (pieces.empty())
        return {};
    const std::size_t count = pieces.front()->data[icc_signature.size() + 1];
    if (count == 0 || pieces.size() != count)
        return {};
    std::vector<const JpegMarker*> in_order(count, nullptr);
    for (const JpegMarker* piece : pieces) {
        const std::size_t number = piece->data[icc_signature.size()];
        // With exactly count pieces, each numbered from 1 to count and none repeated, every slot
        // is filled, so the loop that joins them meets no null pointer.
        if (piece->data[icc_signature.size() + 1] != count || number == 0 || number > count || in_order[number - 1])
            return {};
        in_order[number - 1] = piece;
    }
    std::vector<std::uint8_t> profile;
    for (const JpegMarker* piece : in_order)
        profile.insert(profile.end(), piece->data.begin() + icc_header, piece->data.end());
    return profile;
}

}  // namespace

PhotoMetadata metadata_from_markers(std::span<const JpegMarker> markers)
{
    PhotoMetadata metadata;
    bool exif_seen = false, xmp_seen = false;
    for (const JpegMarker& m : markers) {
        // The first EXIF and the first XMP block win; a later one matches no branch and is
        // ignored.
        if (m.code == jpeg_marker_app1 && !exif_seen && starts_with(m.data, exif_signature)) {
            exif_seen = true;
            metadata.exif.assign(m.data.begin() + exif_signature.size(), m.data.end());
        } else if (m.code == jpeg_marker_app1 && !xmp_seen && starts_with(m.data, xmp_signature)) {
            xmp_seen = true;
            metadata.xmp.assign(m.data.begin() + xmp_signature.size(), m.data.end());
        } else if (m.code == jpeg_marker_com) {
            metadata.texts.push_back({"Comment", std::string(m.data.begin(), m.data.end())});
        }
    }
    metadata.icc_profile = whole_profile(markers);
    return metadata;
}

std::vector<JpegMarker> markers_for_metadata(const PhotoMetadata& metadata)
{
    std::vector<JpegMarker> markers;
    if (!metadata.exif.empty() && metadata.exif.size() <= jpeg_max_marker_data - exif_signature.size())
        markers.push_back(marker(jpeg_marker_app1, exif_signature, metadata.exif));
    if (!metadata.xmp.empty() && metadata.xmp.size() <= jpeg_max_marker_data - xmp_signature.size()) {
        const auto* xmp = reinterpret_cast<const std::uint8_t*>(metadata.xmp.data());
        markers.push_back(marker(jpeg_marker_app1, xmp_signature, {xmp, metadata.xmp.size()}));
    }
    const std::span<const std::uint8_t> profile = metadata.icc_profile;
    // Rounds up: 70000 bytes give (70000 + 65518) / 65519 = 2 pieces, of 65519 and 4481 bytes. An
    // empty profile gives 0, and nothing is written.
    const std::size_t pieces = (profile.size() + icc_max_piece - 1) / icc_max_piece;
    // A piece's number and the count take one byte each, so 255 is the ceiling.
    if (pieces <= 255) {
        for (std::size_t i = 0; i < pieces; ++i) {
            const std::size_t from = i * icc_max_piece;
            JpegMarker piece = marker(jpeg_marker_app2, icc_signature,
                                      profile.subspan(from, std::min(icc_max_piece, profile.size() - from)));
            // These two bytes go between signature and body, where whole_profile reads them.
            piece.data.insert(piece.data.begin() + icc_signature.size(),
                              {static_cast<std::uint8_t>(i + 1), static_cast<std::uint8_t>(pieces)});
            markers.push_back(std::move(piece));
        }
    }
    // Only the text itself is written, so reading it back labels it "Comment" whatever it was
    // before.
    for (const PhotoText& text : metadata.texts) {
        if (!text.text.empty() && text.text.size() <= jpeg_max_marker_data) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.text.data());
            markers.push_back({jpeg_marker_com, {bytes, bytes + text.text.size()}});
        }
    }
    return markers;
}

}  // namespace fv
