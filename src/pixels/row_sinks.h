// What the run puts behind a reader besides the stretch.
#pragma once

#include "pixels/bitmap.h"
#include "pixels/rows.h"

#include <cstdint>
#include <vector>

namespace fv {

// Lays rows with alpha over one colour (lay_over_background) and hands them
// on without it.
class BackgroundBlend final : public RowSink {
public:
    BackgroundBlend(std::int32_t width, Rgb background, RowSink& next);

    std::uint8_t* next_row() noexcept override { return row_.data(); }
    void add_row(const std::uint8_t* row) noexcept override;

private:
    std::vector<std::uint8_t> row_;
    Rgb background_;
    RowSink& next_;
};

// Pixels of four samples (colour, then alpha, 255 opaque) laid over one
// colour as blue, green, red: with a the transparency (255 - alpha), each
// sample becomes (a × background + (255 - a) × sample) div 255, so an opaque
// pixel keeps its colour and a transparent one shows the background alone.
// The colour comes blue first, or red first as PNG stores it.
enum class ColourOrder : std::uint8_t { blue_first, red_first };
void lay_over_background(const std::uint8_t* in, std::uint8_t* out, std::size_t pixels, Rgb background,
                         ColourOrder order) noexcept;

// Every row to each of several sinks, so that one decode feeds them all:
// the first takes the rows where they are made, the others a copy in rows
// of their own. Rows are row_bytes long.
class RowFanOut final : public RowSink {
public:
    RowFanOut(std::size_t row_bytes, std::vector<RowSink*> sinks);

    std::uint8_t* next_row() noexcept override { return sinks_.front()->next_row(); }
    void add_row(const std::uint8_t* row) noexcept override;

private:
    std::size_t row_bytes_;
    std::vector<RowSink*> sinks_;
};

// Every row into a raster of the rows' size (24 bits, or 32 for rows with
// alpha), allocated up front.
class RasterRows final : public RowSink {
public:
    RasterRows(std::int32_t width, std::int32_t height, RowLayout layout = RowLayout::bgr);

    std::uint8_t* next_row() noexcept override;
    void add_row(const std::uint8_t* row) noexcept override;

    TBitmap take() noexcept { return std::move(raster_); }

private:
    TBitmap raster_;
    std::int32_t rows_added_ = 0;
};

// Every row of a raster with pixels into rows, top first, as blue, green,
// red: a 24-bit raster's own rows, any other converted on the way.
void add_raster_rows(const TBitmap& raster, RowSink& rows);

}  // namespace fv
