#include "jxl/jxl_writer.h"

#include "codec/frame_ticks.h"
#include "jxl/jxl_errors.h"
#include "metadata/exif.h"
#include "pixels/red_first.h"
#include "platform/owned.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include <jxl/encode.h>

namespace fv {

namespace {

using Encoder = Owned<JxlEncoder, JxlEncoderDestroy>;

// libjxl's effort 1..9 trades speed for size. Measured on a 3.7 MP photo at
// distance 1: effort 3 took 60 % of the time of 7 (libjxl's default) for a
// file 4 % smaller and higher PSNR (7 spends its time on butteraugli-guided
// quantisation); 1 and 2 were slower than 3 and larger. Lossless, 2 took 75 %
// of 3's time for files up to 13 % larger, and 1 was larger still.
constexpr int effort = 3;

// Level 5, the default, holds sides up to 2^18 and 2^28 pixels.
constexpr std::uint64_t level5_max_side = std::uint64_t{1} << 18;
constexpr std::uint64_t level5_max_pixels = std::uint64_t{1} << 28;

Error cannot_encode(const std::string& why)
{
    return Error(JxlFailure::cannot_encode, "The picture cannot be written as JPEG XL: " + why);
}

void check(JxlEncoderStatus status, JxlEncoder* encoder, const char* step)
{
    if (status != JXL_ENC_SUCCESS)
        throw cannot_encode(std::string(step) + " failed (libjxl error " +
                            std::to_string(static_cast<int>(JxlEncoderGetError(encoder))) + ")");
}

// The raster as libjxl takes it: red first, alpha last where kept.
std::vector<std::uint8_t> interleaved_pixels(const TBitmap& raster)
{
    RedFirstRows rows(raster);
    const std::size_t row_bytes = static_cast<std::size_t>(raster.width()) * static_cast<std::size_t>(rows.channels());
    std::vector<std::uint8_t> pixels(row_bytes * static_cast<std::size_t>(raster.height()));
    for (std::int32_t y = 0; y < raster.height(); ++y)
        rows.copy(y, pixels.data() + static_cast<std::size_t>(y) * row_bytes);
    return pixels;
}

// The colour space of the pixels: the profile when libjxl can use it,
// else sRGB (a profile it cannot read would not be understood by viewers either).
void set_colour(JxlEncoder* encoder, const PhotoMetadata& metadata)
{
    if (!metadata.icc_profile.empty() &&
        JxlEncoderSetICCProfile(encoder, metadata.icc_profile.data(), metadata.icc_profile.size()) == JXL_ENC_SUCCESS)
        return;
    JxlColorEncoding colour;
    JxlColorEncodingSetToSRGB(&colour, JXL_FALSE);
    if (metadata.srgb_intent && *metadata.srgb_intent >= 0 && *metadata.srgb_intent <= 3)
        colour.rendering_intent = static_cast<JxlRenderingIntent>(*metadata.srgb_intent);
    check(JxlEncoderSetColorEncoding(encoder, &colour), encoder, "the colour encoding");
}

void add_metadata_boxes(JxlEncoder* encoder, const PhotoMetadata& metadata)
{
    if (!metadata.exif.empty()) {
        // The box begins with the offset of the TIFF header: right after it.
        std::vector<std::uint8_t> exif(4, 0);
        exif.insert(exif.end(), metadata.exif.begin(), metadata.exif.end());
        check(JxlEncoderAddBox(encoder, "Exif", exif.data(), exif.size(), JXL_FALSE), encoder, "the EXIF box");
    }
    if (!metadata.xmp.empty())
        check(JxlEncoderAddBox(encoder, "xml ", reinterpret_cast<const std::uint8_t*>(metadata.xmp.data()),
                               metadata.xmp.size(), JXL_FALSE),
              encoder, "the XMP box");
}

std::vector<std::uint8_t> encoded_bytes(JxlEncoder* encoder)
{
    std::vector<std::uint8_t> bytes(std::size_t{1} << 16);
    std::size_t used = 0;
    for (;;) {
        std::uint8_t* next = bytes.data() + used;
        std::size_t room = bytes.size() - used;
        const JxlEncoderStatus status = JxlEncoderProcessOutput(encoder, &next, &room);
        used = static_cast<std::size_t>(next - bytes.data());
        if (status == JXL_ENC_NEED_MORE_OUTPUT) {
            bytes.resize(bytes.size() * 2);
            continue;
        }
        check(status, encoder, "encoding");
        bytes.resize(used);
        return bytes;
    }
}

}  // namespace

// Distance 1.0 is libjxl's "visually lossless" and matches JPEG quality 90 in
// look; each step of quality is 0.09 of distance: 100 → 0.1, 50 → 4.6, 1 → 9.0.
float jxl_distance(int quality) noexcept
{
    return 0.1f + static_cast<float>(100 - std::clamp(quality, 1, 100)) * 0.09f;
}

namespace {

// What an animation's codestream says beside its frames.
struct Timing {
    std::uint32_t ticks_a_second = 0;  // 0: a still picture
    std::uint32_t plays = 0;
};

// Frames of width × height, red first, alpha last where kept; each with its
// duration in ticks where timing makes an animation.
std::vector<std::uint8_t> encode_frames(std::int32_t width, std::int32_t height, bool alpha,
                                        const std::vector<std::vector<std::uint8_t>>& frames,
                                        const std::vector<std::uint32_t>& durations, Timing timing, bool lossless,
                                        const EncodeOptions& options)
{
    if (width <= 0 || height <= 0)
        throw cannot_encode(std::to_string(width) + " x " + std::to_string(height) + " pixels");
    const PhotoMetadata& metadata = options.metadata;

    const Encoder owner(JxlEncoderCreate(nullptr));
    if (!owner)
        throw cannot_encode("out of memory");
    JxlEncoder* encoder = owner.get();

    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = static_cast<std::uint32_t>(width);
    info.ysize = static_cast<std::uint32_t>(height);
    info.bits_per_sample = 8;
    info.num_color_channels = 3;
    info.alpha_bits = alpha ? 8 : 0;
    info.num_extra_channels = alpha ? 1 : 0;
    info.uses_original_profile = lossless ? JXL_TRUE : JXL_FALSE;
    // The codestream says how to turn the picture; libjxl's readers follow it.
    info.orientation = static_cast<JxlOrientation>(exif_orientation(metadata.exif));
    if (timing.ticks_a_second != 0) {
        info.have_animation = JXL_TRUE;
        info.animation.tps_numerator = timing.ticks_a_second;
        info.animation.tps_denominator = 1;
        info.animation.num_loops = timing.plays;
    }
    if (info.xsize > level5_max_side || info.ysize > level5_max_side ||
        std::uint64_t{info.xsize} * info.ysize > level5_max_pixels)
        check(JxlEncoderSetCodestreamLevel(encoder, 10), encoder, "level 10");
    const bool boxes = !metadata.exif.empty() || !metadata.xmp.empty();
    if (boxes)
        check(JxlEncoderUseBoxes(encoder), encoder, "the boxes");
    check(JxlEncoderSetBasicInfo(encoder, &info), encoder, "the basic information");
    set_colour(encoder, metadata);
    if (boxes) {
        // Ahead of the codestream, where a reader finds them without walking the frames.
        add_metadata_boxes(encoder, metadata);
        JxlEncoderCloseBoxes(encoder);
    }

    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder, nullptr);
    if (settings == nullptr)
        throw cannot_encode("out of memory");
    check(JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT, effort), encoder, "the effort");
    if (lossless)
        check(JxlEncoderSetFrameLossless(settings, JXL_TRUE), encoder, "lossless");
    else
        check(JxlEncoderSetFrameDistance(settings, jxl_distance(options.quality)), encoder, "the distance");

    const JxlPixelFormat format{alpha ? 4u : 3u, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (timing.ticks_a_second != 0) {
            JxlFrameHeader header;
            JxlEncoderInitFrameHeader(&header);
            header.duration = durations[i];
            check(JxlEncoderSetFrameHeader(settings, &header), encoder, "the frame header");
        }
        check(JxlEncoderAddImageFrame(settings, &format, frames[i].data(), frames[i].size()), encoder, "the frame");
    }
    JxlEncoderCloseInput(encoder);
    return encoded_bytes(encoder);
}

bool keeps_alpha(const TBitmap& raster) { return raster.pixel_format() == PixelFormat::bits32 && raster.transparent(); }

class JxlAnimation final : public AnimationEncoder {
public:
    JxlAnimation(const AnimationStart& start, bool lossless, const EncodeOptions& options)
        : start_(start), lossless_(lossless), options_(options)
    {
    }

    void add_frame(const TBitmap& frame, FrameDelay delay) override
    {
        if (frame.width() != start_.width || frame.height() != start_.height)
            throw cannot_encode("a frame of " + std::to_string(frame.width()) + " x " + std::to_string(frame.height()) +
                                " pixels");
        alpha_ = alpha_ || keeps_alpha(frame);
        frames_.push_back(frame.clone());
        delays_.push_back(delay);
    }

    void finish(ByteSink& sink) override
    {
        // A frame of no duration would be a layer of the next, never shown on its own.
        const std::uint32_t ticks = ticks_a_second(delays_);
        std::vector<std::vector<std::uint8_t>> pixels;
        std::vector<std::uint32_t> durations;
        for (std::size_t i = 0; i < frames_.size(); ++i) {
            // Every frame with alpha once one has it, so that all take one pixel format.
            if (alpha_ && !keeps_alpha(frames_[i])) {
                frames_[i].set_pixel_format(PixelFormat::bits32);
                frames_[i].set_transparent(true);
            }
            pixels.push_back(interleaved_pixels(frames_[i]));
            frames_[i] = TBitmap();
            durations.push_back(
                static_cast<std::uint32_t>(std::min<std::uint64_t>(delay_in_ticks(delays_[i], ticks), UINT32_MAX)));
        }
        sink.write(encode_frames(start_.width, start_.height, alpha_, pixels, durations,
                                 {std::max<std::uint32_t>(ticks, 1), start_.plays}, lossless_, options_));
    }

private:
    AnimationStart start_;
    bool lossless_;
    EncodeOptions options_;
    bool alpha_ = false;
    std::vector<TBitmap> frames_;
    std::vector<FrameDelay> delays_;
};

}  // namespace

std::vector<std::uint8_t> encode_jxl(const TBitmap& raster, bool lossless, const EncodeOptions& options)
{
    return encode_frames(raster.width(), raster.height(), keeps_alpha(raster), {interleaved_pixels(raster)}, {}, {},
                         lossless, options);
}

std::unique_ptr<AnimationEncoder> jxl_animation(const AnimationStart& start, bool lossless,
                                                const EncodeOptions& options)
{
    return std::make_unique<JxlAnimation>(start, lossless, options);
}

}  // namespace fv
