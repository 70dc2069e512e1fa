/*
 * Gives libjpeg's message codes and the image model's own refusal one error category, which turns
 * a cause into its text.
 */
#include "jpeg/jpeg_errors.h"

#include <string>

namespace fv {

namespace {

std::string failure_text(JpegFailure failure)
{
    const int value = static_cast<int>(failure);
    if (value == static_cast<int>(JpegFailure::size_change))
        return jpeg_size_change_text;
    // Code 42 becomes "JPEG error #42"; -1 was answered above with its own text.
    std::string text = jpeg_error_format;
    return text.replace(text.find("%d"), 2, std::to_string(value));
}

}  // namespace

const std::error_category& jpeg_failures() noexcept
{
    static const FailureCategory<JpegFailure> category("jpeg", failure_text);
    return category;
}

std::error_code make_error_code(JpegFailure failure) noexcept { return {static_cast<int>(failure), jpeg_failures()}; }

std::error_code jpeg_library_failure(int code) noexcept { return {code, jpeg_failures()}; }

EJPEG::EJPEG(int code) : Error(jpeg_library_failure(code)) {}

}  // namespace fv
