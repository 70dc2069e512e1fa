/*
 * Gives GIF failures their texts and ties them to the standard error codes. make_error_code pairs
 * a failure's number with the category from gif_failures, which is built with failure_text, a
 * wrapper over the switch in gif_failure_text. GIFException passes the failure on to its Error
 * base, so the GIF code can throw with just an enumerator. The category is the only shared object.
 */
#include "gif/gif_errors.h"

#include <string>

namespace fv {

namespace {

std::string failure_text(GifFailure failure) { return gif_failure_text(failure); }

}  // namespace

// The results are string literals, so callers may keep the pointer and must not free it.
const char* gif_failure_text(GifFailure failure) noexcept
{
    // Without a default label, compilers can warn when a new enumerator has no text here.
    switch (failure) {
    case GifFailure::premature_end: return "Premature end of data";
    case GifFailure::invalid_signature: return "Invalid GIF signature";
    case GifFailure::unknown_block_type: return "Unknown GIF block type";
    case GifFailure::unknown_extension: return "Unknown extension type";
    case GifFailure::invalid_introducer: return "Invalid extension introducer";
    case GifFailure::label_mismatch: return "Internal error: Extension Instance does not match Extension Label";
    case GifFailure::app_block_size: return "Unsupported Application Extension block size";
    case GifFailure::invalid_data: return "Invalid GIF data";
    case GifFailure::invalid_trailer: return "Invalid Image trailer";
    case GifFailure::exceeds_screen: return "Image exceeds Logical Screen size";
    case GifFailure::bit_buffer_underrun: return "Decoder bit buffer under-run";
    case GifFailure::circular_entry: return "Circular decoder table entry";
    case GifFailure::no_color_table: return "No global or local color table defined";
    case GifFailure::height_too_small: return "Image height too small for contained frames";
    case GifFailure::width_too_small: return "Image width too small for contained frames";
    case GifFailure::color_table_overflow: return "Color table overflow";
    case GifFailure::invalid_color_index: return "Invalid color index";
    case GifFailure::color_table_empty: return "Color table is empty";
    case GifFailure::image_empty: return "Image is empty";
    case GifFailure::invalid_pixel_coordinates: return "Invalid pixel coordinates";
    case GifFailure::unsupported_version: return "Unsupported GIF version";
    case GifFailure::color_not_in_table: return "Color not in color table";
    case GifFailure::unsupported_pixel_format: return "Unsupported PixelFormat";
    case GifFailure::invalid_dimensions: return "Invalid image dimensions";
    case GifFailure::no_dib: return "Image has no DIB";
    case GifFailure::dib_out_of_memory: return "Failed to allocate memory for GIF DIB";
    case GifFailure::scan_line_out_of_range: return "Scan line index out of range";
    }
    // Reached by a number cast to the enum that matches no case.
    return "GIF error";
}

const std::error_category& gif_failures() noexcept
{
    // Error codes compare their categories by address, so there must be exactly one object. A
    // local static is created on first use, even when threads race for it, and is ready for
    // callers that run during static initialisation.
    static const FailureCategory<GifFailure> category("gif", failure_text);
    return category;
}

std::error_code make_error_code(GifFailure failure) noexcept { return {static_cast<int>(failure), gif_failures()}; }

GIFException::GIFException(GifFailure failure) : Error(failure) {}

}  // namespace fv
