// Rows as a reader delivers them, alpha included, and rasters to encode, for
// the tests of codecs that hold alpha.
#pragma once

#include "codec/image_codec.h"
#include "pixels/bitmap.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace fv::test {

// Every row a reader delivers, as it delivers them.
class CapturedRows final : public RowSink {
public:
    explicit CapturedRows(const ImageHeader& header)
        : row_bytes_(static_cast<std::size_t>(header.width) * static_cast<std::size_t>(channels(header.layout))),
          row_(row_bytes_)
    {
    }
    std::uint8_t* next_row() noexcept override { return row_.data(); }
    void add_row(const std::uint8_t* row) noexcept override
    {
        pixels.insert(pixels.end(), row, row + row_bytes_);
        ++rows;
    }

    std::vector<std::uint8_t> pixels;
    int rows = 0;

private:
    std::size_t row_bytes_;
    std::vector<std::uint8_t> row_;
};

// The reader's rows at full size, alpha as delivered.
inline CapturedRows read_all(ImageReader& reader)
{
    CapturedRows captured(reader.header());
    reader.read(1, captured);
    return captured;
}

// A smooth picture with some detail, 24 bits or, with alpha, 32 bits marked
// transparent (alpha running from 0 at the left to 255 at the right).
inline TBitmap pattern_raster(std::int32_t width, std::int32_t height, bool alpha = false)
{
    TBitmap raster;
    raster.allocate(alpha ? PixelFormat::bits32 : PixelFormat::bits24, width, height);
    raster.set_transparent(alpha);
    const int samples = alpha ? 4 : 3;
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = raster.row(y);
        for (std::int32_t x = 0; x < width; ++x, row += samples) {
            row[0] = static_cast<std::uint8_t>(40 + 150 * x / width);
            row[1] = static_cast<std::uint8_t>(30 + 180 * y / height);
            row[2] = static_cast<std::uint8_t>(((x / 8 + y / 8) % 2) != 0 ? 150 : 110);
            if (alpha)
                row[3] = static_cast<std::uint8_t>(255 * x / (width - 1));
        }
    }
    return raster;
}

// The raster's pixels packed as a reader delivers them (blue, green, red[, alpha]).
inline std::vector<std::uint8_t> packed_pixels(const TBitmap& raster)
{
    const std::size_t bytes = static_cast<std::size_t>(raster.width()) * (raster.transparent() ? 4 : 3);
    std::vector<std::uint8_t> pixels;
    for (std::int32_t y = 0; y < raster.height(); ++y)
        pixels.insert(pixels.end(), raster.row(y), raster.row(y) + bytes);
    return pixels;
}

// The mean absolute difference of two equally long sample runs.
inline double mean_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return 1e9;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
    return sum / static_cast<double>(a.size());
}

}  // namespace fv::test
