// What the run puts behind a reader besides the stretch.
#pragma once

#include "engine/bitmap.h"
#include "engine/image_codec.h"

#include <cstdint>
#include <vector>

namespace fv {

// Lays rows with alpha over one colour and hands them on without it: with a
// the transparency (255 - alpha), each sample becomes
// (a × background + (255 - a) × sample) div 255, so an opaque pixel keeps its
// colour and a transparent one shows the background alone.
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

// Every row into a 24-bit raster of the rows' size, allocated up front.
class RasterRows final : public RowSink {
public:
    RasterRows(std::int32_t width, std::int32_t height);

    std::uint8_t* next_row() noexcept override;
    void add_row(const std::uint8_t* row) noexcept override;

    TBitmap take() noexcept { return std::move(raster_); }

private:
    TBitmap raster_;
    std::int32_t rows_added_ = 0;
};

}  // namespace fv
