// How a file format plugs into the resize run: a codec opens a file and
// tells its header, then reads its rows into whatever the run puts behind
// them, and encodes a finished raster. Budget, sizing and orientation are the
// run's; a codec only knows its format.
#pragma once

#include "metadata/exif.h"
#include "metadata/photo_metadata.h"
#include "pixels/bitmap.h"
#include "pixels/rows.h"
#include "platform/byte_sink.h"

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace fv {

// How long a frame of an animation is shown, in seconds as a fraction, so
// that every format's own unit (GIF's hundredths, APNG's fractions, JPEG XL's
// ticks) travels exactly. A zero delay is a delay like any other.
struct FrameDelay {
    std::uint32_t numerator = 0;
    std::uint32_t denominator = 1000;  // never 0
    // Whole milliseconds, rounded to the nearest.
    constexpr std::int64_t milliseconds() const
    {
        return (std::int64_t{numerator} * 1000 + denominator / 2) / denominator;
    }
    friend constexpr bool operator==(const FrameDelay& a, const FrameDelay& b)
    {
        return std::uint64_t{a.numerator} * b.denominator == std::uint64_t{b.numerator} * a.denominator;
    }
};

// What a header tells of a file of more than one frame.
struct AnimationInfo {
    // The frames, where the container (or a quick scan of it) tells them
    // before they are read; 0 when only reading them tells.
    std::int64_t frame_count = 0;
    // How often it plays: 0 for ever, else that many times in all (a GIF
    // without a looping extension plays once).
    std::uint32_t plays = 0;
};

// Everything the run must know of a file before any pixel is decoded.
struct ImageHeader {
    // The size of what read() delivers at full scale. A file without pixels
    // has a side of 0 and delivers no rows.
    std::int32_t width = 0;
    std::int32_t height = 0;
    RowLayout layout = RowLayout::bgr;
    // The colour a transparent pixel is meant to show, where the file names one.
    std::optional<Rgb> background;
    // How a viewer turns the delivered rows to show them (EXIF orientation,
    // 1..8), said only by a format that has its own; otherwise the EXIF in
    // the metadata says it (see orientation_of). A format that turns its
    // pixels itself says 1, and makes the orientation in its metadata say 1
    // too, so that nothing turns twice.
    std::optional<int> orientation;
    // The orientation may still change once the pixels are read (a tag that
    // follows them in the file); read() then completes the metadata.
    bool orientation_follows_pixels = false;
    // The largest power-of-two shrink read() can apply while decoding (1 when
    // it cannot). Scaled sides round up: ceil(width / shrink).
    int max_shrink = 1;
    // Memory the reader holds beside the rows it hands over (a progressive
    // JPEG's coefficients, an interlaced picture that has to be whole before
    // its first row is known), in pixels of four bytes. The run allows every
    // picture four bytes a pixel for its rows; this is what reading it takes
    // beyond that, and the pixel limit refuses a picture by both together.
    std::int64_t buffer_pixels = 0;
    // What the file carries beside its pixels, as far as read so far.
    PhotoMetadata metadata;
    // Set by read() when the file ended, or its pixel data did, before every
    // pixel: the rows delivered hold what was there and the rest filled in
    // as the format's reader does (grey, white, or a fill index).
    bool incomplete = false;
    // What only this format's encoder reads back (a JPEG's progressive mode,
    // a GIF's background index); it travels with the file to its result.
    std::any carried;
    // Set for an animation: width and height are then its canvas, and its
    // frames come from read_frame. A file of one frame is a still picture.
    std::optional<AnimationInfo> animation;
    // The file holds an animation of which the reader gives the first frame
    // alone, as a still picture (a HEIF image sequence beside its still).
    bool frames_unread = false;
};

// How a viewer turns the delivered rows to show them, 1..8: the format's own
// orientation where it has one, else its EXIF's.
inline int orientation_of(const ImageHeader& header)
{
    return header.orientation ? *header.orientation : exif_orientation(header.metadata.exif);
}

// The side of a picture read at a shrink.
constexpr std::int32_t shrunk_side(std::int32_t side, int shrink)
{
    return static_cast<std::int32_t>((static_cast<std::int64_t>(side) + shrink - 1) / shrink);
}

// One file's decode between its header and its last row.
class ImageReader {
public:
    virtual ~ImageReader() = default;
    // Valid from open on; read() may complete it.
    virtual const ImageHeader& header() const noexcept = 0;
    // Delivers every row, top first, at 1 / shrink of the size (shrink is 1
    // or a power of two up to max_shrink). Called at most once.
    virtual void read(int shrink, RowSink& rows) = 0;
    // Of an animation, instead of read(): delivers the next frame at full
    // scale, every row of the whole canvas as a viewer shows it at that
    // moment (earlier frames disposed and blended as the format says), in
    // the header's layout, and tells how long it is shown. False, delivering
    // nothing, once every frame was read. Frames are decoded one at a time.
    virtual bool read_frame(RowSink& /*rows*/, FrameDelay& /*delay*/) { return false; }

    // Called by read() once it reads no more of the file, where that comes
    // before its last row (every scan of a progressive JPEG is in before its
    // first row), so that the run can let the bytes go while rows are made.
    void when_file_read(std::function<void()> done) { file_read_ = std::move(done); }

protected:
    void file_read() noexcept
    {
        if (file_read_)
            std::exchange(file_read_, nullptr)();
    }

private:
    std::function<void()> file_read_;
};

// What an animation's encoder is told before its first frame.
struct AnimationStart {
    std::int32_t width = 0;  // every frame's size
    std::int32_t height = 0;
    std::uint32_t plays = 0;  // as AnimationInfo says it
    std::int64_t frame_count = 0;  // how many frames will come, 0 when not known
};

// One animation's encoding: takes its frames one at a time, then finishes
// the file. Optimising between frames (only what changed, one palette) is
// its own job.
class AnimationEncoder {
public:
    virtual ~AnimationEncoder() = default;
    // A frame of the start's size, in a raster as ImageCodec::encode takes it.
    virtual void add_frame(const TBitmap& frame, FrameDelay delay) = 0;
    // Appends the whole file to sink; called once, after the last frame.
    virtual void finish(ByteSink& sink) = 0;
};

// What a decoding library may be asked to refuse on its own, before the run
// sees the header (libraries that check sizes while they parse).
struct DecodeLimits {
    std::int64_t max_pixels = 0;  // 0: no limit
};

// How a result is written.
struct EncodeOptions {
    // What the result carries beside its pixels.
    PhotoMetadata metadata;
    int quality = 90;  // 1..100, for lossy formats; 90 is JPEG's quality 90
};

// One format's reading and writing. A codec keeps nothing from one file to
// the next, and one instance serves several threads at once. Failures are
// thrown as fv::Error.
class ImageCodec {
public:
    virtual ~ImageCodec() = default;

    // Reads the header of the file held in file, which stays alive and
    // unchanged until the reader is gone or says it reads no more of it.
    // Allocates nothing in proportion to the picture's size: that is the
    // run's to allow first.
    virtual std::unique_ptr<ImageReader> open(std::span<const std::uint8_t> file, const DecodeLimits& limits) const = 0;

    // Appends the raster (24 bits: blue, green, red) in this format to sink;
    // a format that holds alpha also takes a 32-bit raster with its
    // transparent flag set, holding blue, green, red and alpha (255 opaque,
    // not premultiplied) in its four bytes.
    // carried is what this codec's reader put in the header of the source, or
    // empty when the source was of another format.
    virtual void encode(const TBitmap& raster, const std::any& carried, const EncodeOptions& options,
                        ByteSink& sink) const = 0;

    // For a format that writes lossy and lossless results: whether the
    // quality changes what encode writes for a source that carried this.
    // Lossless results have one size only.
    virtual bool uses_quality(const std::any& /*carried*/) const { return true; }

    // What encode takes beside the raster while it works on a result of
    // width × height, in pixels of four bytes: a library's own buffers that
    // grow with the picture, so that the encodes in work together stay
    // within the run's pixel limit.
    virtual std::int64_t encode_pixels(std::int32_t /*width*/, std::int32_t /*height*/) const { return 0; }

    // The longest side encode can write: the run refuses a result beyond it
    // before the picture is decoded.
    virtual std::int32_t max_side() const { return TBitmap::max_side; }

    // For a format whose row says it holds animations: an encoder of one,
    // with what encode takes beside the raster. Formats without animation
    // give none.
    virtual std::unique_ptr<AnimationEncoder> encode_animation(const AnimationStart& /*start*/,
                                                               const std::any& /*carried*/,
                                                               const EncodeOptions& /*options*/) const
    {
        return nullptr;
    }
};

// What a codec may need to know of the machine when it is made.
struct CodecContext {
    // The display's colour depth, asked once at start-up; 24 on the command line.
    int display_bits_per_pixel = 24;
};

}  // namespace fv
