// What can go wrong with a WebP file, each cause with its text.
#pragma once

#include "platform/errors.h"

#include <system_error>

namespace fv {

enum class WebpFailure {
    not_webp = 1,         // "Is not a valid WebP file"
    cut_off,              // "The WebP file is cut off"
    damaged,              // "Damaged WebP data"
    unsupported_feature,  // "Unsupported WebP feature"
    out_of_memory,        // "Out of memory for the WebP picture"
    cannot_encode,        // "The picture cannot be written as WebP"
};

const std::error_category& webp_failures() noexcept;
std::error_code make_error_code(WebpFailure failure) noexcept;

}  // namespace fv

template <>
struct std::is_error_code_enum<fv::WebpFailure> : std::true_type {};
