/*
 * Turns PngFailure values into standard error codes: make_error_code pairs the number with the one
 * PNG category, which is built with failure_text as its source of messages.
 */
#include "png/png_errors.h"

#include <string>

namespace fv {

namespace {

std::string failure_text(PngFailure failure)
{
    switch (failure) {
    case PngFailure::not_valid: return "Is not a valid PNG !";
    case PngFailure::no_read_struct: return "Failed to Create read struct";
    case PngFailure::no_write_struct: return "Failed to Create write struct";
    case PngFailure::no_info_struct: return "Failed to Create info struct";
    case PngFailure::unsupported_format: return "Unsupported bitmap format";
    case PngFailure::empty_image: return "Cannot save an image without pixels as PNG";
    case PngFailure::image_too_large: return "Image too large";
    case PngFailure::data_too_short: return "Image data too short for the image size";
    case PngFailure::image_too_high: return "Image too high";
    case PngFailure::image_too_wide: return "Image too wide";
    case PngFailure::buffer_override: return "Buffer override";
    // Only a general text; libpng's own message travels beside the code, in png_library::Failure.
    case PngFailure::library: return "libpng error";
    case PngFailure::damaged_animation: return "Damaged APNG animation chunks";
    }
    // Reached only by a number that names no enumerator, such as 0 or 14.
    return "PNG error";
}

}  // namespace

const std::error_category& png_failures() noexcept
{
    // One shared object, since error codes compare equal only when their categories are the same
    // object.
    static const FailureCategory<PngFailure> category("png", failure_text);
    return category;
}

// Found through is_error_code_enum when a PngFailure converts to an error_code; empty_image
// becomes value 6.
std::error_code make_error_code(PngFailure failure) noexcept { return {static_cast<int>(failure), png_failures()}; }

}  // namespace fv
