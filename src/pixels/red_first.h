// The raster keeps its colours blue first; most libraries take and give them
// red first.
#pragma once

#include "pixels/bitmap.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fv {

// Red and blue change places in pixels of channels samples (3, or 4 with
// alpha last): BGR(A) becomes RGB(A) and back. in may be out.
void swap_red_blue(const std::uint8_t* in, std::uint8_t* out, std::size_t pixels, int channels) noexcept;

// The rows of a raster with pixels, red first: red, green, blue and alpha for
// a 32-bit raster that holds alpha (its transparent flag set), else red,
// green and blue, converted on the way from a raster of another format.
class RedFirstRows {
public:
    explicit RedFirstRows(const TBitmap& raster);

    bool alpha() const noexcept { return alpha_; }
    int channels() const noexcept { return alpha_ ? 4 : 3; }
    // Row y as width × channels() bytes at out.
    void copy(std::int32_t y, std::uint8_t* out);

private:
    const TBitmap& raster_;
    const bool alpha_;
    std::vector<std::uint8_t> bgr_;  // a row of another format, blue first
};

}  // namespace fv
