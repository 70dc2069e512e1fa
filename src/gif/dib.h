// Row access to rasters for the GIF conversion and rendering.
#pragma once

#include "gif/color_map.h"
#include "pixels/bitmap.h"

#include <cstdint>

namespace fv {

// Hands out the rows of a raster in the requested pixel format; a raster in
// another format is converted on a copy, the caller's raster stays as it is
// and, when it is read as it is, alive while the reader is.
class TDIBReader {
public:
    TDIBReader(const TBitmap& raster, PixelFormat format);
    TDIBReader(const TDIBReader&) = delete;
    TDIBReader& operator=(const TDIBReader&) = delete;

    const std::uint8_t* ScanLine(int y) const { return raster_->row(y); }
    int width() const noexcept { return raster_->width(); }
    int height() const noexcept { return raster_->height(); }
    const TBitmap& raster() const noexcept { return *raster_; }

private:
    TBitmap converted_;
    const TBitmap* raster_;
};

// Builds a new 8- or 24-bit image for a raster; Finish puts it into the
// raster. An 8-bit image has 256 colours: the palette's, then black.
class TDIBWriter {
public:
    TDIBWriter(TBitmap& raster, PixelFormat format, int width, int height, const TGIFPalette* palette);
    TDIBWriter(const TDIBWriter&) = delete;
    TDIBWriter& operator=(const TDIBWriter&) = delete;

    std::uint8_t* ScanLine(int y);
    void Finish();

private:
    TBitmap& target_;
    TBitmap image_;
    PixelFormat format_;
    int width_;
    int height_;
    std::vector<ColourEntry> colour_table_;
    bool allocated_ = false;
};

}  // namespace fv
