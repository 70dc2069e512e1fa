// The GIF codec's failure type and every text it reports, in one place.
#pragma once

#include "platform/errors.h"

namespace fv {

class GIFException : public Error {
public:
    using Error::Error;
};

namespace gif_text {
inline constexpr const char* premature_end = "Premature end of data";
inline constexpr const char* invalid_signature = "Invalid GIF signature";
inline constexpr const char* unknown_block_type = "Unknown GIF block type";
inline constexpr const char* unknown_extension = "Unknown extension type";
inline constexpr const char* invalid_introducer = "Invalid extension introducer";
inline constexpr const char* label_mismatch = "Internal error: Extension Instance does not match Extension Label";
inline constexpr const char* app_block_size = "Unsupported Application Extension block size";
inline constexpr const char* invalid_data = "Invalid GIF data";
inline constexpr const char* invalid_trailer = "Invalid Image trailer";
inline constexpr const char* exceeds_screen = "Image exceeds Logical Screen size";
inline constexpr const char* bit_buffer_underrun = "Decoder bit buffer under-run";
inline constexpr const char* circular_entry = "Circular decoder table entry";
inline constexpr const char* no_color_table = "No global or local color table defined";
inline constexpr const char* height_too_small = "Image height too small for contained frames";
inline constexpr const char* width_too_small = "Image width too small for contained frames";
inline constexpr const char* color_table_overflow = "Color table overflow";
inline constexpr const char* invalid_color_index = "Invalid color index";
inline constexpr const char* color_table_empty = "Color table is empty";
inline constexpr const char* image_empty = "Image is empty";
inline constexpr const char* invalid_pixel_coordinates = "Invalid pixel coordinates";
inline constexpr const char* unsupported_object = "Object type not supported for operation";
inline constexpr const char* unsupported_version = "Unsupported GIF version";
inline constexpr const char* color_not_in_table = "Color not in color table";
inline constexpr const char* invalid_stream_operation = "Invalid stream operation";
inline constexpr const char* unsupported_pixel_format = "Unsupported PixelFormat";
inline constexpr const char* invalid_dimensions = "Invalid image dimensions";
inline constexpr const char* no_dib = "Image has no DIB";
inline constexpr const char* dib_out_of_memory = "Failed to allocate memory for GIF DIB";
inline constexpr const char* scan_line_out_of_range = "Scan line index out of range";
}  // namespace gif_text

}  // namespace fv
