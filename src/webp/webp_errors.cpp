/*
 * Turns WebpFailure values into std::error_code: make_error_code pairs the number with the one
 * category object, which takes its texts from failure_text.
 */
#include "webp/webp_errors.h"

#include <string>

namespace fv {

namespace {

std::string failure_text(WebpFailure failure)
{
    switch (failure) {
    case WebpFailure::not_webp: return "Is not a valid WebP file";
    case WebpFailure::cut_off: return "The WebP file is cut off";
    case WebpFailure::damaged: return "Damaged WebP data";
    case WebpFailure::unsupported_feature: return "Unsupported WebP feature";
    case WebpFailure::out_of_memory: return "Out of memory for the WebP picture";
    case WebpFailure::cannot_encode: return "The picture cannot be written as WebP";
    }
    // Reached only by a number outside the enum, such as 0.
    return "WebP error";
}

}  // namespace

const std::error_category& webp_failures() noexcept
{
    // One object for the whole program, since error categories compare by address: a second one
    // would make equal codes differ.
    static const FailureCategory<WebpFailure> category("webp", failure_text);
    return category;
}

std::error_code make_error_code(WebpFailure failure) noexcept { return {static_cast<int>(failure), webp_failures()}; }

}  // namespace fv
