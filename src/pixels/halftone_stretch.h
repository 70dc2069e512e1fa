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
//
// A target may be only part of the picture the source is scaled to (a fill
// cut to its box): it gets the pixels the whole would have there, byte for
// byte, and only those are made, from only the source rows and columns under
// them.
struct StretchPart {
    std::int32_t whole_width = 0;  // the whole scaled picture
    std::int32_t whole_height = 0;
    std::int32_t left = 0;  // where the target lies in it
    std::int32_t top = 0;
};

class RowStretch final : public RowSink {
public:
    // The 24- or 32-bit target keeps its size; the source must have pixels. Any
    // height a decoder can give is exact; only sizes whose weights pass 2^54
    // in all, far beyond that, are refused with an Error.
    RowStretch(std::int32_t source_width, std::int32_t source_height, TBitmap& target);
    // The target as part of a whole of any size up to 2^31 - 1 a side; the
    // part lies inside the whole.
    RowStretch(std::int32_t source_width, std::int32_t source_height, TBitmap& target, const StretchPart& part);
    ~RowStretch();
    RowStretch(const RowStretch&) = delete;
    RowStretch& operator=(const RowStretch&) = delete;

    // How many source rows of width × channels bytes the stretch onto a
    // target of that size keeps at once: those under one target row, which a
    // heavy shrink makes many (all of them for a target of one row).
    static std::int64_t rows_kept(std::int32_t source_width, std::int32_t source_height, std::int32_t target_width,
                                  std::int32_t target_height, const StretchPart& part, int channels);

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
