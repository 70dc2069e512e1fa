// How a file format plugs into the resize run.
#pragma once

#include "engine/bitmap.h"
#include "engine/photo_metadata.h"
#include "engine/run_settings.h"
#include "engine/size_rules.h"
#include "platform/byte_sink.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fv {

// What the encoder of a result must know of the file it was made from. It
// travels with the file from its decode to its encode, so no result depends
// on any other file.
struct SourceInfo {
    // JPEG: the source had several scans; the result is written progressive too.
    bool progressive = false;
    // GIF: the source's background colour index and pixel aspect ratio byte,
    // which the result's screen descriptor keeps.
    std::uint8_t gif_background_index = 0;
    std::uint8_t gif_aspect_ratio = 0;
    // JPEG and PNG: what the file carries beside its pixels. A decoder fills
    // in all it finds; the run leaves in what the result is to carry, and the
    // encoder writes that.
    PhotoMetadata metadata;
};

// A decoded file: the picture at full size, in any pixel format the halftone
// stretch reads, and what its encoder needs to know.
struct DecodedImage {
    TBitmap raster;
    SourceInfo source;
};

// What the pixels of the files in work may take. A decoder reserves the
// picture's pixels as soon as its header tells the size, before it allocates
// them, and may reserve again for further buffers of the same file (a GIF's
// frames, say); the amounts of one file add up until its work ends.
class PixelBudget {
public:
    virtual ~PixelBudget() = default;
    // Throws fv::Error when the picture may not be decoded; may wait until
    // other files' work ends.
    virtual void reserve(std::int64_t width, std::int64_t height) = 0;
};

// A budget that admits every picture (tests, tools).
PixelBudget& unlimited_pixels();

// A budget of max_pixels for one file, refusing what would exceed it.
class PixelLimit final : public PixelBudget {
public:
    explicit PixelLimit(std::int64_t max_pixels, Language language = Language::english)
        : left_(max_pixels), max_pixels_(max_pixels), language_(language)
    {
    }
    void reserve(std::int64_t width, std::int64_t height) override;

private:
    std::int64_t left_;
    std::int64_t max_pixels_;
    Language language_;
};

// The target of a decode_stretched: its size for the picture's size, and
// whether the decoder may first shrink the picture itself, more coarsely but
// never below the target's size (JPEG's DCT scaling), before the stretch.
struct StretchRequest {
    TargetSizer size_for;
    bool shrink_on_load = false;
};

// One format's decode and encode. A codec keeps nothing from one file to the
// next, and one instance may serve several threads at once. Failures are
// thrown as fv::Error with the text the user sees.
class ImageCodec {
public:
    virtual ~ImageCodec() = default;

    virtual DecodedImage decode(const std::string& path, PixelBudget& budget) const = 0;

    // Decodes the file and stretches it onto target, sized as the request
    // says. This default decodes the whole picture first; a codec that can
    // hands its rows to the stretch as it decodes them, so no full-size
    // picture is held, with the same target either way.
    virtual SourceInfo decode_stretched(const std::string& path, PixelBudget& budget, const StretchRequest& request,
                                        TBitmap& target) const;

    // Appends the 24-bit raster, in this codec's format, to sink.
    virtual void encode(const TBitmap& raster, const SourceInfo& source, ByteSink& sink) const = 0;
};

// What a codec may need to know of the machine when it is made.
struct CodecContext {
    // The display's colour depth, asked once at start-up; 24 on the command line.
    int display_bits_per_pixel = 24;
};

// A row of the codec table: the lower-case extensions (dot included) that
// choose the codec, in the order their files are collected, the type flag
// that selects them, and how to make the codec.
struct CodecRow {
    std::vector<std::string_view> extensions;
    bool TypeFlags::*type;
    std::function<std::unique_ptr<const ImageCodec>(const CodecContext&)> create;
};

using CodecTable = std::vector<CodecRow>;

}  // namespace fv
