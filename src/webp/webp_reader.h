// A WebP file read in two steps: the header and metadata through the
// demuxer, without decoding; then the rows, straight from libwebp's
// incremental decoder, or the first frame of an animation as a viewer
// composes it.
#pragma once

#include "codec/image_codec.h"

#include <cstdint>
#include <span>

namespace fv {

class WebpReader final : public ImageReader {
public:
    // Throws WebpFailure when the file is no WebP or its header is cut or damaged.
    explicit WebpReader(std::span<const std::uint8_t> file);

    const ImageHeader& header() const noexcept override { return header_; }
    // A still picture cut off in its pixels gives the rows that are there and
    // white below them. Shrink is always 1.
    void read(int shrink, RowSink& rows) override;

private:
    void read_still(RowSink& rows);
    void read_first_frame(RowSink& rows) const;

    std::span<const std::uint8_t> file_;
    bool animated_ = false;
    bool whole_ = false;  // the demuxer found the file's end
    ImageHeader header_;
};

}  // namespace fv
