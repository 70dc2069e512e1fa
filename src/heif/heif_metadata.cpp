/*
 * Moves ICC, EXIF and XMP data between libheif's objects and a PhotoMetadata. Reading is lenient:
 * the helpers give an empty vector for a block they cannot get, and the loops then try the next
 * one. Writing is strict: a call that libheif refuses, or a block too large for it, ends in an
 * exception.
 */
#include "heif/heif_metadata.h"

#include "heif/heif_errors.h"
#include "heif/heif_library.h"
#include "metadata/exif.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <vector>

namespace fv {

namespace {

// The bytes of one metadata block, or none when it claims more than the file.
std::vector<std::uint8_t> block(const heif_image_handle* handle, heif_item_id id, std::size_t file_size)
{
    const std::size_t size = heif_image_handle_get_metadata_size(handle, id);
    // Tested before the vector is made, so that a false size in a damaged file cannot ask for far
    // more memory than the file itself takes.
    if (size == 0 || size > file_size)
        return {};
    std::vector<std::uint8_t> data(size);
    if (heif_image_handle_get_metadata(handle, id, data.data()).code != heif_error_Ok)
        return {};
    return data;
}

std::vector<heif_item_id> block_ids(const heif_image_handle* handle, const char* type)
{
    const int count = heif_image_handle_get_number_of_metadata_blocks(handle, type);
    // A negative count becomes 0 here; cast straight to size_t it would be a huge length.
    std::vector<heif_item_id> ids(static_cast<std::size_t>(std::max(count, 0)));
    // The call returns how many IDs it wrote. Cutting the list to that number keeps unfilled zeros
    // from being taken for IDs.
    ids.resize(static_cast<std::size_t>(
        std::max(heif_image_handle_get_list_of_metadata_block_IDs(handle, type, ids.data(), count), 0)));
    return ids;
}

std::vector<std::uint8_t> icc_profile(const heif_image_handle* handle, std::size_t file_size)
{
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    // Only these two types carry raw ICC bytes. An nclx description, or no profile at all, leaves
    // the result empty.
    if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC)
        return {};
    const std::size_t size = heif_image_handle_get_raw_color_profile_size(handle);
    if (size == 0 || size > file_size)
        return {};
    std::vector<std::uint8_t> profile(size);
    if (heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok)
        return {};
    return profile;
}

// libheif counts a block's bytes in an int.
int block_size(std::size_t size)
{
    // A plain cast would turn 2147483648 bytes into a negative length.
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw Error(HeifFailure::encoding, "The HEIF file cannot be written: its metadata is too large");
    return static_cast<int>(size);
}

}  // namespace

PhotoMetadata read_heif_metadata(const heif_image_handle* handle, std::span<const std::uint8_t> file)
{
    PhotoMetadata metadata;
    metadata.icc_profile = icc_profile(handle, file.size());
    // The first block that yields any EXIF is kept; an unreadable one does not hide a good one
    // after it.
    for (const heif_item_id id : block_ids(handle, "Exif")) {
        metadata.exif = exif_from_box(block(handle, id, file.size()));
        if (!metadata.exif.empty())
            break;
    }
    for (const heif_item_id id : block_ids(handle, "mime")) {
        const char* content_type = heif_image_handle_get_metadata_content_type(handle, id);
        // Blocks of type mime can hold other things than XMP, so the content type decides. Null is
        // tested first because a string_view must not be built from it.
        if (content_type == nullptr || std::string_view(content_type) != "application/rdf+xml")
            continue;
        const std::vector<std::uint8_t> xmp = block(handle, id, file.size());
        metadata.xmp.assign(xmp.begin(), xmp.end());
        if (!metadata.xmp.empty())
            break;
    }
    return metadata;
}

void attach_colour_profile(heif_image* image, const PhotoMetadata& metadata)
{
    if (!metadata.icc_profile.empty()) {
        check_write(heif_image_set_raw_color_profile(image, "prof", metadata.icc_profile.data(),
                                                     metadata.icc_profile.size()));
        // With an ICC profile set, no nclx description is added beside it.
        return;
    }
    // Pixels without a profile are sRGB. Said so, since libheif otherwise
    // writes primaries and transfer "unspecified" (AVIF) or nothing (HEIC).
    const HeifNclxPtr srgb(heif_nclx_color_profile_alloc());
    if (!srgb)
        throw Error(HeifFailure::out_of_memory);
    srgb->color_primaries = heif_color_primaries_ITU_R_BT_709_5;
    srgb->transfer_characteristics = heif_transfer_characteristic_IEC_61966_2_1;
    srgb->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
    // Samples use the whole range, 0 to 255 at 8 bits, rather than the narrower video range.
    srgb->full_range_flag = 1;
    check_write(heif_image_set_nclx_color_profile(image, srgb.get()));
}

void add_heif_metadata(heif_context* context, const heif_image_handle* handle, const PhotoMetadata& metadata)
{
    // libheif puts the offset of the TIFF header before the block itself.
    if (!metadata.exif.empty())
        check_write(heif_context_add_exif_metadata(context, handle, metadata.exif.data(),
                                                   block_size(metadata.exif.size())));
    // If the XMP is refused, the exception comes after the EXIF was added, so the context then
    // holds the one without the other.
    if (!metadata.xmp.empty())
        check_write(heif_context_add_XMP_metadata(context, handle, metadata.xmp.data(),
                                                  block_size(metadata.xmp.size())));
}

}  // namespace fv
