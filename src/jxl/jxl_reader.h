// A JPEG XL file read in two steps: the basic information, colour encoding
// and metadata boxes first, without decoding a pixel; then the first frame,
// decoded whole at 8 bits as it is stored, and handed over row by row.
#pragma once

#include "codec/image_codec.h"

#include <cstdint>
#include <span>

namespace fv {

class JxlReader final : public ImageReader {
public:
    // Throws JxlFailure when the file is no JPEG XL or its header is cut or damaged.
    JxlReader(std::span<const std::uint8_t> file, const DecodeLimits& limits);

    const ImageHeader& header() const noexcept override { return header_; }
    // A file cut off in its pixels gives what libjxl can show of it (the
    // groups that are there, the rest from the coarse pass where that came
    // before the cut). Shrink is always 1.
    void read(int shrink, RowSink& rows) override;

private:
    std::span<const std::uint8_t> file_;
    std::int64_t max_pixels_ = 0;
    // Whether the pixels are stored in their own colour space (lossless, or
    // a JPEG held without loss); otherwise libjxl renders them in sRGB.
    bool original_colours_ = false;
    bool grey_ = false;
    ImageHeader header_;
};

}  // namespace fv
