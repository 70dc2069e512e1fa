/*
 * Carries a failure out of libpng: it is stored in the Failure behind the error pointer, then a
 * long jump returns to guarded.
 */
#include "png/png_library.h"

#include <cstdio>

namespace fv::png_library {

void Failure::store(std::error_code why, const char* message) noexcept
{
    // fail stores its cause and then png_error calls on_error, which stores again; without this
    // test PngFailure::library would replace the real cause.
    if (set)
        return;
    set = true;
    cause = why;
    std::snprintf(text.data(), text.size(), "%s", message != nullptr ? message : "libpng error");
}

Failure& failure_of(png_structp png) noexcept { return *static_cast<Failure*>(png_get_error_ptr(png)); }

void on_error(png_structp png, png_const_charp message)
{
    failure_of(png).store(PngFailure::library, message);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void fail(png_structp png, std::error_code cause, const char* text) noexcept
{
    failure_of(png).store(cause, text);
    png_error(png, text);
}

}  // namespace fv::png_library
