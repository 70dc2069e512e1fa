/*
 * Sends a file branded as an AVIF sequence to libavif first, and falls back to the still reader
 * when that attempt throws an Error or finds no animation, while new animations go straight to the
 * sequence encoder.
 */
#include "avif/avif_codec.h"

#include "avif/avif_sequence.h"

namespace fv {

std::unique_ptr<ImageReader> AvifCodec::open(std::span<const std::uint8_t> file, const DecodeLimits& limits) const
{
    if (is_avif_sequence(file)) {
        try {
            std::unique_ptr<ImageReader> sequence = open_avif_sequence(file, limits);
            // Opening fills the header, so this choice costs no frame decoding.
            if (sequence->header().animation)
                return sequence;
        } catch (const Error&) {
        }
    }
    // One frame, or a sequence libavif cannot read: its still picture, as before.
    return still_.open(file, limits);
}

std::unique_ptr<AnimationEncoder> AvifCodec::encode_animation(const AnimationStart& start, const std::any&,
                                                              const EncodeOptions& options) const
{
    return avif_sequence_encoder(start, options);
}

std::unique_ptr<const ImageCodec> make_avif_codec(const CodecContext&) { return std::make_unique<AvifCodec>(); }

}  // namespace fv
