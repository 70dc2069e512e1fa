// What a PNG's rows need beside libpng: white for what a cut file lacks, and
// the buffer of a picture held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace fv {

// What a file cut short does not hold: white, opaque (every byte 255).
void fill_white(std::uint8_t* row, std::size_t bytes) noexcept;

// A picture held whole: height rows of row_bytes bytes.
class PngPixels {
public:
    // Nothing for a side of 0. Fails with image_too_large beyond a raster's
    // bytes, before anything is allocated.
    void allocate(std::uint32_t height, std::size_t row_bytes);
    void reset() noexcept;

    bool empty() const noexcept { return rows_.empty(); }
    std::span<std::uint8_t* const> rows() const noexcept { return rows_; }
    std::uint8_t* row(std::size_t y) const noexcept { return rows_[y]; }

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::vector<std::uint8_t*> rows_;
};

}  // namespace fv
