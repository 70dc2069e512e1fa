// A WebP file read in two steps: the header and metadata through the
// demuxer, without decoding; then the rows, straight from libwebp's
// incremental decoder, or the first frame of an animation as a viewer
// composes it, or every frame of it in turn.
#pragma once

#include "codec/image_codec.h"

#include <cstdint>
#include <memory>
#include <span>

namespace fv {

class WebpReader final : public ImageReader {
public:
    // Throws WebpFailure when the file is no WebP or its header is cut or damaged.
    // An animation's canvas beyond the limit is refused here.
    WebpReader(std::span<const std::uint8_t> file, const DecodeLimits& limits);
    ~WebpReader() override;

    const ImageHeader& header() const noexcept override { return header_; }
    // A still picture cut off in its pixels gives the rows that are there and
    // white below them. Shrink is always 1.
    void read(int shrink, RowSink& rows) override;
    // Each frame as libwebp's animation decoder composes it, which keeps the
    // canvas and what the next frame's disposal needs, nothing more.
    bool read_frame(RowSink& rows, FrameDelay& delay) override;

private:
    void read_still(RowSink& rows);
    void read_first_frame(RowSink& rows) const;

    struct Frames;

    std::span<const std::uint8_t> file_;
    std::unique_ptr<Frames> frames_;  // made by the first read_frame
    bool animated_ = false;
    bool whole_ = false;  // the demuxer found the file's end
    ImageHeader header_;
};

}  // namespace fv
