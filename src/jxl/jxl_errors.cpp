/*
 * Lets a JxlFailure travel as a std::error_code: the enum's value is paired with a category that
 * finds its text through failure_text.
 */
#include "jxl/jxl_errors.h"

#include <string>

namespace fv {

namespace {

std::string failure_text(JxlFailure failure)
{
    switch (failure) {
    case JxlFailure::not_jxl: return "Is not a valid JPEG XL file";
    case JxlFailure::cut_off: return "The JPEG XL file is cut off";
    case JxlFailure::damaged: return "Damaged JPEG XL data";
    case JxlFailure::too_large: return "The picture is too large";
    case JxlFailure::cannot_encode: return "The picture cannot be written as JPEG XL";
    }
    // Reached by a value outside the enum, which an error_code's plain int can hold.
    return "JPEG XL error";
}

}  // namespace

const std::error_category& jxl_failures() noexcept
{
    // One shared object, because error categories compare by address.
    static const FailureCategory<JxlFailure> category("jxl", failure_text);
    return category;
}

std::error_code make_error_code(JxlFailure failure) noexcept { return {static_cast<int>(failure), jxl_failures()}; }

}  // namespace fv
