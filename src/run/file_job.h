// One file's way from its bytes to its encoded result: everything the run
// does for a file but write it.
#pragma once

#include "codec/image_codec.h"
#include "formats/format_table.h"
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
};

// The codec a result is written with, and what its format can hold.
struct ResultEncoder {
    const ImageCodec* codec = nullptr;
    ResultHolds holds;
};

// Reads the file, decodes it with codec into a raster sized by the settings
// as the picture is seen, and encodes that with encoder. A result keeps its
// source's orientation tag only when it is in its source's format and
// carries metadata; any other is turned upright. A result that cannot or
// must not carry its source's colour profile has its pixels converted to
// sRGB. A file without a codec fails once it is read. Never throws: a
// failure is kept in the result.
PreparedResult prepare_result(const std::string& path, const ImageCodec* codec, const ResultEncoder& encoder,
                              const RunSettings& settings, PixelPool& pixels);

// The results of one file in each of sizes, in their order, from one decode:
// every row goes into the stretch of every size at once, so that each result
// is the one prepare_result gives with that size alone (with fast, the
// decode's shrink is chosen for the largest size); the pixel pool holds the
// picture and all the results while they are made. A size the picture
// cannot have fails alone; a file that cannot be read fails every result.
std::vector<PreparedResult> prepare_results(const std::string& path, const ImageCodec* codec,
                                            const ResultEncoder& encoder, const RunSettings& settings,
                                            std::span<const SizeChoice> sizes, PixelPool& pixels);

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
