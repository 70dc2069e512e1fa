/*
 * Keeps an image's pixels in one block with a table of row pointers, the form libpng reads and
 * writes.
 */
#include "png/png_rows.h"

#include "pixels/bitmap.h"
#include "png/png_errors.h"

#include <cstring>

namespace fv {

void fill_white(std::uint8_t* row, std::size_t bytes) noexcept { std::memset(row, 0xFF, bytes); }

void PngPixels::allocate(std::uint32_t height, std::size_t row_bytes)
{
    // Dropping the old rows first leaves the buffer empty when a side is zero or the size is
    // refused.
    reset();
    if (height == 0 || row_bytes == 0)
        return;
    std::size_t total = 0;
    if (__builtin_mul_overflow(static_cast<std::size_t>(height), row_bytes, &total) ||
        total > TBitmap::max_pixel_bytes)
        throw Error(PngFailure::image_too_large);
    // The bytes start uninitialised, so rows must be filled before they are read.
    bytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(total);
    rows_.resize(height);
    // With 30 bytes a row, row 2 starts at byte 60.
    for (std::size_t y = 0; y < rows_.size(); ++y)
        rows_[y] = bytes_.get() + y * row_bytes;
}

void PngPixels::reset() noexcept
{
    rows_.clear();
    bytes_.reset();
}

}  // namespace fv
