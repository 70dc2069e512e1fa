// A JPEG XL file read in two steps: the basic information, colour encoding
// and metadata boxes first, without decoding a pixel; then the first frame,
// decoded whole at 8 bits as it is stored, and handed over row by row. An
// animation's frames are each the whole canvas as libjxl composes it.
#pragma once

#include "codec/image_codec.h"
#include "platform/owned.h"

#include <cstdint>
#include <span>
#include <vector>

#include <jxl/decode.h>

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
    bool read_frame(RowSink& rows, FrameDelay& delay) override;

private:
    using Decoder = Owned<JxlDecoder, JxlDecoderDestroy>;

    // A decoder of the pixels, its colours set as read() and read_frame() give them.
    Decoder pixel_decoder() const;
    // Decodes up to the next frame's pixels in picture; false at the end of the file.
    // A frame cut short in the file is shown as far as it goes, and sets cut.
    bool next_frame(JxlDecoder* decoder, std::vector<std::uint8_t>& picture, std::uint32_t* duration,
                    bool& cut) const;
    void deliver(std::vector<std::uint8_t>& picture, RowSink& rows) const;

    std::span<const std::uint8_t> file_;
    std::int64_t max_pixels_ = 0;
    // Whether the pixels are stored in their own colour space (lossless, or
    // a JPEG held without loss); otherwise libjxl renders them in sRGB.
    bool original_colours_ = false;
    bool grey_ = false;
    // An animation's ticks a second, as a fraction.
    std::uint32_t ticks_numerator_ = 1000;
    std::uint32_t ticks_denominator_ = 1;
    Decoder frames_;  // the decoder of an animation's frames, from its first on
    std::vector<std::uint8_t> canvas_;
    bool frames_cut_ = false;
    ImageHeader header_;
};

}  // namespace fv
