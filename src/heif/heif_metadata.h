// What a HEIF file carries beside its pixels: ICC profile, EXIF and XMP.
#pragma once

#include "metadata/photo_metadata.h"

#include <cstdint>
#include <span>

struct heif_context;
struct heif_image;
struct heif_image_handle;

namespace fv {

// The metadata of the image in file. A block that is damaged, or claims more
// bytes than the file holds, is left out; EXIF comes as TIFF bytes.
PhotoMetadata read_heif_metadata(const heif_image_handle* handle, std::span<const std::uint8_t> file);

// The ICC profile goes with the image before it is encoded (without one, an
// nclx description of sRGB), EXIF and XMP with the encoded image.
void attach_colour_profile(heif_image* image, const PhotoMetadata& metadata);
void add_heif_metadata(heif_context* context, const heif_image_handle* handle, const PhotoMetadata& metadata);

}  // namespace fv
