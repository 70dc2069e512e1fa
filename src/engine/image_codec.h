// How a file format plugs into the resize run.
#pragma once

#include "engine/bitmap.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fv {

// One format's decode and encode. An instance lives as long as the run's
// owner and serves every file of every run, so a codec may carry state from
// a decode to the next encode (a JPEG's progressive setting, say). Failures
// are thrown as fv::Error with the text the user sees.
class ImageCodec {
public:
    virtual ~ImageCodec() = default;

    // Replaces raster's content with the picture in the file, at full size,
    // in any pixel format the halftone stretch reads.
    virtual void decode(const std::string& path, TBitmap& raster) = 0;

    // Writes the 24-bit raster to path in this codec's format, replacing any file there.
    virtual void encode(const TBitmap& raster, const std::string& path) = 0;
};

// What a codec may need to know of the machine when it is made.
struct CodecContext {
    // The display's colour depth, asked once at start-up; 24 on the command line.
    int display_bits_per_pixel = 24;
};

// A row of the codec table: the lower-case extensions (dot included) that
// choose the codec, and how to make one instance of it.
struct CodecRow {
    std::vector<std::string_view> extensions;
    std::function<std::unique_ptr<ImageCodec>(const CodecContext&)> create;
};

using CodecTable = std::vector<CodecRow>;

}  // namespace fv
