// One file's way from its bytes to its encoded result: everything the run
// does for a file but write it.
#pragma once

#include "codec/image_codec.h"
#include "formats/format_table.h"
#include "platform/file_io.h"
#include "run/pixel_pool.h"
#include "run/run_settings.h"

#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fv {

// Where a file's work failed: a result that failed to encode is reported
// where a run of one file after the other would have met it, after its
// output path was checked.
enum class Stage : std::uint8_t { decode, encode };

struct PreparedResult {
    std::vector<std::uint8_t> bytes;
    std::exception_ptr failure;
    Stage failed_at = Stage::decode;
    // The result's size as it is seen, for its name; 0 × 0 until it is decoded.
    std::int32_t seen_width = 0;
    std::int32_t seen_height = 0;
    // The source is an animation of which this result, in a format of still
    // pictures, holds the first frame alone.
    bool one_frame_of_animation = false;
    // The source ended before its last pixel: the result shows what was
    // there and what its reader filled in (ImageHeader::incomplete).
    bool read_in_part = false;
};

// The codec a result is written with, and what its format can hold.
struct ResultEncoder {
    const ImageCodec* codec = nullptr;
    ResultHolds holds;
};

// The results of one file in each of sizes, in their order, from one
// decode: the file is read, decoded with codec and every row goes into the
// stretch of every size at once (with fast, the decode's shrink is chosen for
// the largest size), each sized by the settings as the picture is seen, and
// each is encoded with encoder; the pixel pool holds the picture and all the
// results while they are made. A result keeps its source's orientation tag
// only when it is in its source's format and carries metadata; any other is
// turned upright. A result that cannot or must not carry its source's colour
// profile has its pixels converted to sRGB. A size the picture cannot have
// fails alone; a file that cannot be read, or has no codec, fails every
// result. Never throws: a failure is kept in the result.
std::vector<PreparedResult> prepare_results(const std::string& path, const ImageCodec* codec,
                                            const ResultEncoder& encoder, const RunSettings& settings,
                                            std::span<const SizeChoice> sizes, PixelPool& pixels);

// The same for the file's bytes, read already (by read_source); they are
// let go before the results are encoded.
std::vector<PreparedResult> prepare_results(const std::string& path, FileBytes file,
                                            const ImageCodec* codec, const ResultEncoder& encoder,
                                            const RunSettings& settings, std::span<const SizeChoice> sizes,
                                            PixelPool& pixels);

// Every byte of a source, read once: "Cannot open file %s" when it cannot be
// opened, and a path that is no regular file (a fifo, a device) is refused
// with a failure naming it, never opened where that can be seen beforehand
// and never waited on.
FileBytes read_source(const std::string& path);

// The one result of the settings' own size: prepare_results of that size alone.
PreparedResult prepare_result(const std::string& path, const ImageCodec* codec, const ResultEncoder& encoder,
                              const RunSettings& settings, PixelPool& pixels);

// How a result's pixels stand to its source's orientation.
enum class ResultTurn : std::uint8_t {
    upright,    // as a viewer shows the source
    as_stored,  // as the source stores them, for a result that keeps its tag
};

// The picture of an opened file at the size the settings give it as it is
// seen (its sides swapped by an orientation that turns it a quarter), its
// pixels upright or as stored; the picture's pixels, the reader's buffers and
// the result's pixels are taken from pixels while it is made. A picture with
// alpha is laid over its background, or with keep_alpha comes out as a
// 32-bit raster with alpha, each pixel averaged by how much of it shows. A
// picture that takes more than the pixel limit to read, or whose result would
// have a side longer than max_side, is refused before it is decoded.
TBitmap resized_picture(ImageReader& reader, const RunSettings& settings, PixelPool& pixels, bool keep_alpha = false,
                        std::int32_t max_side = TBitmap::max_side, ResultTurn turn = ResultTurn::upright);

// The whole picture of an opened file at full size, laid over its
// background like every result: for tools and tests, which check its size
// themselves.
TBitmap whole_picture(ImageReader& reader);

}  // namespace fv
