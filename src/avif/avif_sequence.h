// AVIF image sequences through libavif: each frame decoded one at a time and
// handed over whole, and frames encoded into a sequence with their durations.
// Still AVIF pictures stay with libheif.
#pragma once

#include "codec/image_codec.h"

#include <cstdint>
#include <memory>
#include <span>

namespace fv {

// Whether the file is an AVIF image sequence (its ftyp names "avis").
bool is_avif_sequence(std::span<const std::uint8_t> file);

// Throws HeifFailure when the file is no sequence libavif can read, or one
// larger than the limits allow. A sequence of one frame is a still picture.
std::unique_ptr<ImageReader> open_avif_sequence(std::span<const std::uint8_t> file, const DecodeLimits& limits);

// A sequence of the start's frames at the options' quality (1..100 as
// JPEG's), with their colour profile and the start's plays in an edit list;
// a 32-bit transparent frame keeps its alpha.
std::unique_ptr<AnimationEncoder> avif_sequence_encoder(const AnimationStart& start, const EncodeOptions& options);

}  // namespace fv
