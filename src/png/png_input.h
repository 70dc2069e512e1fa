// A file in memory as libpng reads it. A read past its end stops libpng with
// a stream read error and is remembered, so that a file cut off in its image
// data can keep the rows it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include <png.h>

namespace fv {

class PngInput {
public:
    // libpng is handed the bytes of file from position on.
    PngInput(std::span<const std::uint8_t> file, std::size_t position) noexcept : file_(file), position_(position) {}
    PngInput(const PngInput&) = delete;
    PngInput& operator=(const PngInput&) = delete;

    // Makes png read from this input, which must outlive its use.
    void attach(png_structp png) noexcept;

    // The file ended before libpng was done with it.
    bool ran_out() const noexcept { return ran_out_; }

private:
    static void read(png_structp png, png_bytep data, std::size_t length);

    std::span<const std::uint8_t> file_;
    std::size_t position_;
    bool ran_out_ = false;
};

}  // namespace fv
