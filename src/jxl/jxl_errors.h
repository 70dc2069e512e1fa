// What can go wrong with a JPEG XL file, each cause with its text.
#pragma once

#include "platform/errors.h"

#include <system_error>

namespace fv {

enum class JxlFailure {
    not_jxl = 1,    // "Is not a valid JPEG XL file"
    cut_off,        // "The JPEG XL file is cut off"
    damaged,        // "Damaged JPEG XL data"
    too_large,      // "The picture is too large: W x H pixels, more than N megapixels"
    cannot_encode,  // "The picture cannot be written as JPEG XL"
};

const std::error_category& jxl_failures() noexcept;
std::error_code make_error_code(JxlFailure failure) noexcept;

}  // namespace fv

template <>
struct std::is_error_code_enum<fv::JxlFailure> : std::true_type {};
