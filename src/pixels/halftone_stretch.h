// Area-averaging scale of one raster onto another.
#pragma once

#include "pixels/bitmap.h"
#include "pixels/rows.h"

#include <cstdint>
#include <memory>

namespace fv {

// Maps the whole source onto the whole 24-bit target (which keeps its size):
// every target pixel gets the mean of the source area under it, each source
// pixel weighted by the share of it inside the target pixel, rounded to the
// nearest value. Works for shrinking and enlarging alike and reads every
// source pixel format. A source without pixels leaves the target white.
void halftone_stretch(const TBitmap& source, TBitmap& target);

// The same stretch fed one source row at a time, top first, so that a decoder
// can hand over rows as it makes them and no full-size source is held; the
// target comes out byte for byte as halftone_stretch makes it. Only the rows
// a target row needs are kept. A 32-bit target takes rows of four samples
// (blue, green, red, alpha, not multiplied by it): alpha is averaged like the
// colours, and each colour weighted by how much of it shows, so that an edge
// does not darken towards the colour its transparent neighbours hold, and a
// nearly transparent pixel keeps its colour exactly.
class RowStretch final : public RowSink {
public:
    // The 24- or 32-bit target keeps its size; the source must have pixels. Any
    // height a decoder can give is exact; only sizes whose weights pass 2^54
    // in all, far beyond that, are refused with an Error.
    RowStretch(std::int32_t source_width, std::int32_t source_height, TBitmap& target);
    ~RowStretch();
    RowStretch(const RowStretch&) = delete;
    RowStretch& operator=(const RowStretch&) = delete;

    // Room for the next source row: width × 3 (or 4) bytes.
    std::uint8_t* next_row() noexcept override { return impl_->next_row(rows_added_); }
    // The next source row is complete: at next_row(), or at a row of the
    // caller's that stays as it is until the stretch ends.
    void add_row(const std::uint8_t* row) noexcept override { impl_->add_row(rows_added_++, row); }

    class Impl {
    public:
        virtual ~Impl() = default;
        virtual std::uint8_t* next_row(std::int32_t source_row) noexcept = 0;
        virtual void add_row(std::int32_t source_row, const std::uint8_t* row) noexcept = 0;
    };

private:
    std::unique_ptr<Impl> impl_;
    std::int32_t rows_added_ = 0;
};

}  // namespace fv
