// What can go wrong with a PNG: the refusals of the reader and writer, and
// libpng's own errors, whose text is libpng's message.
#pragma once

#include "platform/errors.h"

#include <system_error>

namespace fv {

enum class PngFailure {
    not_valid = 1,       // "Is not a valid PNG !"
    no_read_struct,      // "Failed to Create read struct"
    no_write_struct,     // "Failed to Create write struct"
    no_info_struct,      // "Failed to Create info struct"
    unsupported_format,  // "Unsupported bitmap format"
    empty_image,         // "Cannot save an image without pixels as PNG"
    image_too_large,     // "Image too large"
    data_too_short,      // "Image data too short for the image size"
    image_too_high,      // "Image too high"
    image_too_wide,      // "Image too wide"
    buffer_override,     // "Buffer override: needed N": a write request above png_max_write_request bytes
    library,             // libpng's own message
    damaged_animation,   // "Damaged APNG animation chunks"
};

const std::error_category& png_failures() noexcept;
std::error_code make_error_code(PngFailure failure) noexcept;

}  // namespace fv

template <>
struct std::is_error_code_enum<fv::PngFailure> : std::true_type {};
