// What can go wrong with a GIF: one cause per fixed text, for the failures the
// codec throws and the warnings its reader reports alike.
#pragma once

#include "platform/errors.h"

#include <system_error>

namespace fv {

enum class GifFailure {
    premature_end = 1,          // "Premature end of data"
    invalid_signature,          // "Invalid GIF signature"
    unknown_block_type,         // "Unknown GIF block type"
    unknown_extension,          // "Unknown extension type"
    invalid_introducer,         // "Invalid extension introducer"
    label_mismatch,             // "Internal error: Extension Instance does not match Extension Label"
    app_block_size,             // "Unsupported Application Extension block size"
    invalid_data,               // "Invalid GIF data"
    invalid_trailer,            // "Invalid Image trailer"
    exceeds_screen,             // "Image exceeds Logical Screen size"
    bit_buffer_underrun,        // "Decoder bit buffer under-run"
    circular_entry,             // "Circular decoder table entry"
    no_color_table,             // "No global or local color table defined"
    height_too_small,           // "Image height too small for contained frames"
    width_too_small,            // "Image width too small for contained frames"
    color_table_overflow,       // "Color table overflow"
    invalid_color_index,        // "Invalid color index"
    color_table_empty,          // "Color table is empty"
    image_empty,                // "Image is empty"
    invalid_pixel_coordinates,  // "Invalid pixel coordinates"
    unsupported_version,        // "Unsupported GIF version"
    color_not_in_table,         // "Color not in color table"
    unsupported_pixel_format,   // "Unsupported PixelFormat"
    invalid_dimensions,         // "Invalid image dimensions"
    no_dib,                     // "Image has no DIB"
    dib_out_of_memory,          // "Failed to allocate memory for GIF DIB"
    scan_line_out_of_range,     // "Scan line index out of range"
};

const std::error_category& gif_failures() noexcept;
std::error_code make_error_code(GifFailure failure) noexcept;
// The cause's text, as the user sees it.
const char* gif_failure_text(GifFailure failure) noexcept;

// A GIF failure, with its cause's text.
class GIFException : public Error {
public:
    explicit GIFException(GifFailure failure);
};

}  // namespace fv

template <>
struct std::is_error_code_enum<fv::GifFailure> : std::true_type {};
