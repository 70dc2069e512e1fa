// libpng's plumbing: error functions that keep the first failure with its
// cause and jump back to the guarded call, and the structures of one read or
// write, destroyed on every way out.
#pragma once

#include "png/png_errors.h"

#include <array>
#include <csetjmp>
#include <system_error>

#include <png.h>

namespace fv::png_library {

// The first failure of libpng calls. Fixed storage: the error path must
// neither allocate nor leave anything to destroy when it jumps.
struct Failure {
    std::error_code cause;
    std::array<char, 256> text{};
    bool set = false;

    void store(std::error_code why, const char* message) noexcept;
    // The failure to throw once the guarded call has returned.
    Error error() const { return Error(cause, text.data()); }
};

// The failure that png's error function stores.
Failure& failure_of(png_structp png) noexcept;

// libpng's error function (the failure is its error pointer) and its warning
// function, which drops warnings.
[[noreturn]] void on_error(png_structp png, png_const_charp message);
void on_warning(png_structp png, png_const_charp message);

// Ends the libpng call in progress with a failure of our own: a callback's
// way out, since no exception may cross libpng.
[[noreturn]] void fail(png_structp png, std::error_code cause, const char* text) noexcept;

// Runs step, which calls into libpng: false when a failure jumped back here.
// Nothing in step's frame may have a destructor, and what step changes that
// outlives a jump must live outside it.
template <class Step>
bool guarded(png_structp png, Step& step)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    step();
    return true;
}

enum class Direction { read, write };

// libpng's structure and info structure for one read or write. failure must
// outlive them.
template <Direction direction>
class Structs {
public:
    explicit Structs(Failure& failure)
        : png_(direction == Direction::read
                   ? png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, on_error, on_warning)
                   : png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, on_error, on_warning))
    {
        if (png_ == nullptr)
            throw Error(direction == Direction::read ? PngFailure::no_read_struct : PngFailure::no_write_struct);
        info_ = png_create_info_struct(png_);
        if (info_ == nullptr) {
            destroy();
            throw Error(PngFailure::no_info_struct);
        }
    }
    ~Structs() { destroy(); }
    Structs(const Structs&) = delete;
    Structs& operator=(const Structs&) = delete;

    png_structp png() const noexcept { return png_; }
    png_infop info() const noexcept { return info_; }

private:
    void destroy() noexcept
    {
        png_infopp info = info_ != nullptr ? &info_ : nullptr;
        if constexpr (direction == Direction::read)
            png_destroy_read_struct(&png_, info, nullptr);
        else
            png_destroy_write_struct(&png_, info);
    }

    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

}  // namespace fv::png_library
