/*
 * Reads and writes AVIF image sequences through libavif. The reader parses the container when it
 * is constructed, so its header is complete before a frame is decoded; each read_frame then moves
 * libavif on by one frame and hands over 8-bit rows and a delay. The encoder gathers first:
 * add_frame stores bitmaps and delays, and finish converts, encodes and writes them together,
 * because the need for alpha is settled only by the last frame. Play counts bypass libavif and are
 * read from, or written into, the file's bytes.
 */
#include "avif/avif_sequence.h"

#include "avif/avif_loops.h"
#include "codec/frame_ticks.h"

#include "heif/heif_encoder.h"
#include "heif/heif_errors.h"
#include "platform/owned.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <avif/avif.h>

namespace fv {

namespace {

using Decoder = Owned<avifDecoder, avifDecoderDestroy>;
using Encoder = Owned<avifEncoder, avifEncoderDestroy>;
using Image = Owned<avifImage, avifImageDestroy>;

// Joins the text of our own error code with libavif's name for the result, so the message keeps
// the library's reason while callers still see a HeifFailure.
Error failure(HeifFailure cause, avifResult result)
{
    return Error(cause, std::string(make_error_code(cause).message()) + ": " + avifResultToString(result));
}

// What libavif holds while it decodes, in pixels of four bytes: the YUV
// planes of the frame and its references at up to 16 bits a sample, and the
// frame in rows.
constexpr std::int64_t decoding_pixels_per_pixel = 6;

// The frames of a sequence as the whole picture each, in rows blue first.
class SequenceReader final : public ImageReader {
public:
    // Leaves the reader standing before the first frame. A limit of zero pixels or less keeps
    // libavif's default size limit.
    SequenceReader(std::span<const std::uint8_t> file, const DecodeLimits& limits) : decoder_(avifDecoderCreate())
    {
        if (!decoder_)
            throw Error(HeifFailure::out_of_memory);
        avifDecoder* decoder = decoder_.get();
        // The run decodes one file per core.
        decoder->maxThreads = 1;
        // libavif takes no limit above its own default.
        if (limits.max_pixels > 0)
            decoder->imageSizeLimit =
                static_cast<std::uint32_t>(std::min<std::int64_t>(limits.max_pixels, AVIF_DEFAULT_IMAGE_SIZE_LIMIT));
        // libavif reads from this memory without copying it, so the file's bytes must outlive the
        // reader, not just this constructor.
        avifResult result = avifDecoderSetIOMemory(decoder, file.data(), file.size());
        if (result == AVIF_RESULT_OK)
            result = avifDecoderParse(decoder);
        // Truncation is told apart from other damage, here and in read_frame, so that a cut-off
        // file gets its own error.
        if (result != AVIF_RESULT_OK)
            throw failure(result == AVIF_RESULT_TRUNCATED_DATA ? HeifFailure::cut_short : HeifFailure::damaged, result);
        const avifImage* image = decoder->image;
        // libavif's sides are unsigned and the header's are signed, so anything above INT32_MAX
        // has to be refused before the casts below.
        if (image->width == 0 || image->height == 0 || image->width > INT32_MAX || image->height > INT32_MAX)
            throw Error(HeifFailure::damaged, "The HEIF file is damaged: its picture has no size");
        header_.width = static_cast<std::int32_t>(image->width);
        header_.height = static_cast<std::int32_t>(image->height);
        // Settled once for the whole sequence: read_frame converts every frame to this layout, so
        // the row length never changes between frames.
        header_.layout = decoder->alphaPresent ? RowLayout::bgra : RowLayout::bgr;
        header_.orientation = 1;
        // The constant comes first and is 64-bit, which keeps the product from overflowing 32
        // bits. A 1920 x 1080 sequence counts as 6 * 1920 * 1080 = 12441600 pixels.
        header_.buffer_pixels = decoding_pixels_per_pixel * header_.width * std::int64_t{header_.height};
        if (image->icc.size > 0)
            header_.metadata.icc_profile.assign(image->icc.data, image->icc.data + image->icc.size);
        // Stays empty for a single frame, which is how AvifCodec::open knows to use the still
        // reader instead.
        if (decoder->imageCount > 1)
            header_.animation = AnimationInfo{decoder->imageCount, avif_sequence_plays(file)};
        timescale_ = decoder->timescale;
    }

    const ImageHeader& header() const noexcept override { return header_; }

    // The shrink is ignored and rows come at full size. This takes the next frame in line, which
    // is the first one only on a fresh reader.
    void read(int, RowSink& rows) override
    {
        FrameDelay delay;
        if (!read_frame(rows, delay))
            throw Error(HeifFailure::no_picture);
    }

    // Returns false once the frames have run out, leaving rows and delay untouched. The delay is
    // set only after all rows have been delivered, so a frame that throws leaves it as it was.
    bool read_frame(RowSink& rows, FrameDelay& delay) override
    {
        avifDecoder* decoder = decoder_.get();
        const avifResult result = avifDecoderNextImage(decoder);
        if (result == AVIF_RESULT_NO_IMAGES_REMAINING)
            return false;
        if (result != AVIF_RESULT_OK)
            throw failure(result == AVIF_RESULT_TRUNCATED_DATA ? HeifFailure::cut_short : HeifFailure::decoding, result);
        const avifImage* image = decoder->image;
        // Every frame of a sequence has the sequence's size; a file that says otherwise is damaged.
        if (image->width != static_cast<std::uint32_t>(header_.width) ||
            image->height != static_cast<std::uint32_t>(header_.height))
            throw Error(HeifFailure::damaged, "The HEIF file is damaged: its frames differ in size");
        avifRGBImage rgb;
        avifRGBImageSetDefaults(&rgb, image);
        rgb.format = header_.layout == RowLayout::bgra ? AVIF_RGB_FORMAT_BGRA : AVIF_RGB_FORMAT_BGR;
        rgb.depth = 8;
        rgb.rowBytes = static_cast<std::uint32_t>(header_.width) * static_cast<std::uint32_t>(channels(header_.layout));
        // The buffer is reused from frame to frame, so row pointers given to the sink are
        // overwritten by the next call.
        pixels_.resize(static_cast<std::size_t>(rgb.rowBytes) * static_cast<std::size_t>(header_.height));
        rgb.pixels = pixels_.data();
        if (const avifResult converted = avifImageYUVToRGB(image, &rgb); converted != AVIF_RESULT_OK)
            throw failure(HeifFailure::decoding, converted);
        for (std::int32_t y = 0; y < header_.height; ++y)
            rows.add_row(pixels_.data() + static_cast<std::size_t>(y) * rgb.rowBytes);
        delay = delay_of(decoder->imageTiming.durationInTimescales);
        return true;
    }

private:
    // Keeps the exact fraction when both numbers fit 32 bits, and otherwise rounds to
    // milliseconds. A duration of 5000000000 at a timescale of 1000000000 does not fit and becomes
    // 5000 over 1000.
    FrameDelay delay_of(std::uint64_t duration) const
    {
        if (timescale_ != 0 && timescale_ <= UINT32_MAX && duration <= UINT32_MAX)
            return {static_cast<std::uint32_t>(duration), static_cast<std::uint32_t>(timescale_)};
        // A timescale of zero would divide by zero below, so it counts as one tick a second.
        const std::uint64_t scale = std::max<std::uint64_t>(timescale_, 1);
        // Floating point, because the duration times 1000 could overflow 64 bits.
        const long double ms = static_cast<long double>(duration) * 1000 / static_cast<long double>(scale);
        return {static_cast<std::uint32_t>(std::min<long double>(ms + 0.5L, UINT32_MAX)), 1000};
    }

    Decoder decoder_;
    std::uint64_t timescale_ = 1;
    std::vector<std::uint8_t> pixels_;
    ImageHeader header_;
};

class SequenceEncoder final : public AnimationEncoder {
public:
    SequenceEncoder(const AnimationStart& start, int quality, std::vector<std::uint8_t> profile)
        : start_(start), quality_(quality), profile_(std::move(profile))
    {
    }

    void add_frame(const TBitmap& frame, FrameDelay delay) override
    {
        if (frame.width() != start_.width || frame.height() != start_.height)
            throw Error(HeifFailure::encoding);
        // One transparent frame is enough to give the whole animation alpha, including frames
        // added before it.
        alpha_ = alpha_ || (frame.pixel_format() == PixelFormat::bits32 && frame.transparent());
        frames_.push_back(frame.clone());
        delays_.push_back(delay);
    }

    // Can be called once only, since it empties the stored frames as it goes.
    void finish(ByteSink& sink) override
    {
        const Encoder owner(avifEncoderCreate());
        if (!owner)
            throw Error(HeifFailure::out_of_memory);
        avifEncoder* encoder = owner.get();
        // One thread, and the fastest speed, as for still AVIF results.
        encoder->maxThreads = 1;
        encoder->speed = 9;
        // libheif's AV1 quality, whose look matches the JPEG quality, as libavif's quantizer.
        const int libheif_quality = heif_settings(HeifCompression::av1, quality_).quality;
        // Turns quality 0 to 100 into quantizer 63 to 0, rounded to nearest: quality 50 gives (50
        // * 63 + 50) / 100 = 32. Equal minimum and maximum below hold every frame to that value.
        const int quantizer = std::clamp(((100 - libheif_quality) * 63 + 50) / 100, 0, 63);
        encoder->minQuantizer = encoder->maxQuantizer = quantizer;
        encoder->minQuantizerAlpha = encoder->maxQuantizerAlpha = quantizer;
        // libavif shows a frame of no duration for one tick.
        encoder->timescale = ticks_a_second(delays_);
        for (std::size_t i = 0; i < frames_.size(); ++i) {
            const Image image = yuv_of(frames_[i]);
            // Lets go of each bitmap once it is converted, so the source frames do not all stay in
            // memory while the encoder's own output grows.
            frames_[i] = TBitmap();
            const std::uint64_t ticks = delay_in_ticks(delays_[i], static_cast<std::uint32_t>(encoder->timescale));
            if (const avifResult result = avifEncoderAddImage(encoder, image.get(), ticks, AVIF_ADD_IMAGE_FLAG_NONE);
                result != AVIF_RESULT_OK)
                throw failure(HeifFailure::encoding, result);
        }
        // Frees libavif's buffer on every way out, including the throw below.
        struct Output {
            avifRWData data = AVIF_DATA_EMPTY;
            ~Output() { avifRWDataFree(&data); }
        } output;
        if (const avifResult result = avifEncoderFinish(encoder, &output.data); result != AVIF_RESULT_OK)
            throw failure(HeifFailure::encoding, result);
        std::vector<std::uint8_t> bytes(output.data.data, output.data.data + output.data.size);
        sink.write(with_avif_sequence_plays(std::move(bytes), start_.plays));
    }

private:
    // The frame as sRGB YUV 4:2:0 in full range, with alpha where the animation has it.
    Image yuv_of(const TBitmap& frame) const
    {
        Image image(avifImageCreate(static_cast<std::uint32_t>(frame.width()), static_cast<std::uint32_t>(frame.height()),
                                    8, AVIF_PIXEL_FORMAT_YUV420));
        if (!image)
            throw Error(HeifFailure::out_of_memory);
        // These must be set before the RGB conversion at the end, which takes its matrix and range
        // from the image.
        image->colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
        image->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
        image->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT601;
        image->yuvRange = AVIF_RANGE_FULL;
        if (!profile_.empty())
            avifImageSetProfileICC(image.get(), profile_.data(), profile_.size());
        const int samples = alpha_ ? 4 : 3;
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(frame.width()) * samples *
                                         static_cast<std::size_t>(frame.height()));
        const bool has_alpha = frame.pixel_format() == PixelFormat::bits32;
        for (std::int32_t y = 0; y < frame.height(); ++y) {
            const std::uint8_t* in = frame.row(y);
            // Rows are packed without padding, matching rowBytes below: at 100 pixels wide with
            // alpha, row 2 starts at byte 2 * 100 * 4 = 800.
            std::uint8_t* out = pixels.data() + static_cast<std::size_t>(y) * frame.width() * samples;
            for (std::int32_t x = 0; x < frame.width(); ++x, out += samples) {
                std::memcpy(out, in, 3);
                // A 24-bit frame in an animation with alpha becomes fully opaque; without alpha,
                // the fourth byte of a 32-bit frame is dropped.
                if (alpha_)
                    out[3] = has_alpha ? in[3] : 255;
                in += has_alpha ? 4 : 3;
            }
        }
        avifRGBImage rgb;
        avifRGBImageSetDefaults(&rgb, image.get());
        rgb.format = alpha_ ? AVIF_RGB_FORMAT_BGRA : AVIF_RGB_FORMAT_BGR;
        rgb.depth = 8;
        rgb.pixels = pixels.data();
        rgb.rowBytes = static_cast<std::uint32_t>(frame.width() * samples);
        if (const avifResult result = avifImageRGBToYUV(image.get(), &rgb); result != AVIF_RESULT_OK)
            throw failure(HeifFailure::encoding, result);
        return image;
    }

    AnimationStart start_;
    int quality_;
    std::vector<std::uint8_t> profile_;
    bool alpha_ = false;
    // Runs parallel to delays_: the same index is the same frame.
    std::vector<TBitmap> frames_;
    std::vector<FrameDelay> delays_;
};

}  // namespace

bool is_avif_sequence(std::span<const std::uint8_t> file)
{
    if (file.size() < 16 || std::memcmp(file.data() + 4, "ftyp", 4) != 0)
        return false;
    const std::size_t box = (std::size_t{file[0]} << 24) | (std::size_t{file[1]} << 16) | (std::size_t{file[2]} << 8) |
                            std::size_t{file[3]};
    const std::size_t end = std::min(box, file.size());
    // The major brand is at byte 8 and compatible brands start at 16; the four bytes at 12 are the
    // minor version, a number that must not be matched as a brand. A 24-byte box is checked at 8,
    // 16 and 20. A size field of 0 or 1 leaves nothing to check, so the answer is false.
    for (std::size_t at = 8; at + 4 <= end; at += 4) {
        if (at != 12 && std::memcmp(file.data() + at, "avis", 4) == 0)
            return true;
    }
    return false;
}

std::unique_ptr<ImageReader> open_avif_sequence(std::span<const std::uint8_t> file, const DecodeLimits& limits)
{
    return std::make_unique<SequenceReader>(file, limits);
}

std::unique_ptr<AnimationEncoder> avif_sequence_encoder(const AnimationStart& start, const EncodeOptions& options)
{
    // Of the metadata, only the ICC profile is passed on to a sequence.
    return std::make_unique<SequenceEncoder>(start, options.quality, options.metadata.icc_profile);
}

}  // namespace fv
