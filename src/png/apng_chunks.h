// The chunks that make a PNG an animation (acTL, fcTL, fdAT), found and
// checked by our own walk over the file, since libpng knows none of them.
// Each frame is then handed to libpng as a small PNG of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace fv {

enum class ApngDispose : std::uint8_t { none = 0, background = 1, previous = 2 };
enum class ApngBlend : std::uint8_t { source = 0, over = 1 };

struct ApngFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t x = 0;  // within the canvas, checked
    std::uint32_t y = 0;
    std::uint16_t delay_numerator = 0;
    std::uint16_t delay_denominator = 0;  // 0 stands for 100
    ApngDispose dispose = ApngDispose::none;
    ApngBlend blend = ApngBlend::source;
    // The zlib stream's pieces: the payloads of its IDAT chunks, or of its
    // fdAT chunks after their sequence numbers.
    std::vector<std::span<const std::uint8_t>> data;
};

struct ApngLayout {
    std::uint32_t width = 0;  // the canvas: IHDR's
    std::uint32_t height = 0;
    std::uint32_t frame_count = 0;  // as acTL says
    std::uint32_t plays = 0;        // 0: for ever
    // The first frame is the image of IDAT, shown to viewers that know no
    // animation; else that image is not part of the animation.
    bool default_image_is_first_frame = false;
    // The frames whose chunks are all in the file, in order: fewer than
    // frame_count only in a file cut short.
    std::vector<ApngFrame> frames;
    // What every frame's PNG repeats of the file: IHDR's fields after the
    // size, and the whole chunks on which its pixels depend (PLTE, tRNS and
    // the colour chunks).
    std::span<const std::uint8_t> ihdr_rest;
    std::vector<std::span<const std::uint8_t>> shared_chunks;
};

// The animation of a file that starts with the PNG signature, or none when
// it has no acTL before its image data. Fails with PngFailure::damaged_animation
// when its animation chunks break the format's rules (sequence, sizes,
// frames outside the canvas, more frames than acTL says, a checksum).
std::optional<ApngLayout> scan_apng(std::span<const std::uint8_t> file);

// A PNG file of one frame: its size in IHDR, the shared chunks, its data as IDAT.
std::vector<std::uint8_t> frame_png(const ApngLayout& layout, const ApngFrame& frame);

// PNG's chunk checksum (CRC-32) over type and data.
std::uint32_t png_crc(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0) noexcept;

// Appends a whole chunk: length, type, data and checksum.
void append_chunk(std::vector<std::uint8_t>& out, const char type[4], std::span<const std::uint8_t> data);

}  // namespace fv
