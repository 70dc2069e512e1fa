// The few things the run reads and changes in an EXIF block. A block is
// hostile input: every offset and count is checked against its length, and a
// damaged block is never an error, only something that is not kept.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace fv {

// The orientation tag of the block's first directory, 1..8; 1 when there is
// none or the block is damaged.
int exif_orientation(std::span<const std::uint8_t> exif);

// The block held in an EXIF box of an ISO media file (HEIF, JPEG XL): after
// the big-endian offset of its TIFF header, counted from the end of that
// offset, and JPEG's "Exif\0\0" that some writers keep before the header.
// Empty when there is no TIFF header where the box says.
std::vector<std::uint8_t> exif_from_box(std::span<const std::uint8_t> box);

// A block holding nothing but the orientation tag.
std::vector<std::uint8_t> orientation_only_exif(int orientation);

// The block written anew in its own byte order: the thumbnail directory and
// anything that points into the old layout dropped, the orientation set, and
// the pixel-dimension tags (where the block has an EXIF directory) set to the
// result's size. A maker note keeps its offset from the header, which the
// offsets inside it count from. Empty when the block is damaged.
std::vector<std::uint8_t> rewritten_exif(std::span<const std::uint8_t> exif, int orientation, std::uint32_t width,
                                         std::uint32_t height);

}  // namespace fv
