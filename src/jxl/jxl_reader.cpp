#include "jxl/jxl_reader.h"

#include "jxl/jxl_codec.h"
#include "jxl/jxl_errors.h"
#include "metadata/exif.h"
#include "pixels/red_first.h"
#include "platform/owned.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <jxl/decode.h>
#include <jxl/encode.h>

namespace fv {

namespace {

using Decoder = Owned<JxlDecoder, JxlDecoderDestroy>;

// A metadata box larger than this is left out: a small compressed box could
// otherwise unpack into any amount of memory.
constexpr std::size_t max_box_bytes = std::size_t{16} << 20;

// A decoder that keeps the pixels as stored, so that the run turns them, and
// runs on the calling thread only (the run already works on a file per core).
Decoder make_decoder(int events)
{
    Decoder decoder(JxlDecoderCreate(nullptr));
    if (!decoder || JxlDecoderSubscribeEvents(decoder.get(), events) != JXL_DEC_SUCCESS ||
        JxlDecoderSetKeepOrientation(decoder.get(), JXL_TRUE) != JXL_DEC_SUCCESS)
        throw Error(JxlFailure::damaged);
    return decoder;
}

bool is_srgb(const JxlColorEncoding& colour)
{
    return colour.white_point == JXL_WHITE_POINT_D65 && colour.transfer_function == JXL_TRANSFER_FUNCTION_SRGB &&
           (colour.color_space == JXL_COLOR_SPACE_GRAY ||
            (colour.color_space == JXL_COLOR_SPACE_RGB && colour.primaries == JXL_PRIMARIES_SRGB));
}

JxlColorEncoding srgb(bool grey)
{
    JxlColorEncoding colour;
    JxlColorEncodingSetToSRGB(&colour, grey ? JXL_TRUE : JXL_FALSE);
    return colour;
}

// The profile of pixels stored in their own colour space: none for sRGB,
// else the file's ICC profile or the one libjxl makes of its encoded space.
std::vector<std::uint8_t> profile_of_original(const JxlDecoder* decoder)
{
    JxlColorEncoding colour;
    if (JxlDecoderGetColorAsEncodedProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL, &colour) ==
            JXL_DEC_SUCCESS &&
        is_srgb(colour))
        return {};
    std::size_t size = 0;
    if (JxlDecoderGetICCProfileSize(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL, &size) != JXL_DEC_SUCCESS)
        return {};
    std::vector<std::uint8_t> profile(size);
    if (JxlDecoderGetColorAsICCProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL, profile.data(), size) !=
        JXL_DEC_SUCCESS)
        return {};
    return profile;
}

// Collects the first EXIF and XMP box while the decoder walks the file.
class MetadataBoxes {
public:
    explicit MetadataBoxes(JxlDecoder* decoder) : decoder_(decoder) {}

    bool collecting() const noexcept { return target_ != nullptr; }

    // A new box begins: the one before is complete.
    void begin_box()
    {
        finish();
        JxlBoxType type;
        if (JxlDecoderGetBoxType(decoder_, type, JXL_TRUE) != JXL_DEC_SUCCESS)
            return;
        if (std::memcmp(type, "Exif", 4) == 0 && !seen_exif_) {
            seen_exif_ = true;
            target_ = &exif_;
        } else if (std::memcmp(type, "xml ", 4) == 0 && !seen_xmp_) {
            seen_xmp_ = true;
            target_ = &xmp_;
        } else {
            return;
        }
        std::uint64_t raw_size = 0;
        JxlDecoderGetBoxSizeRaw(decoder_, &raw_size);
        target_->resize(static_cast<std::size_t>(std::clamp<std::uint64_t>(raw_size, 4096, max_box_bytes)));
        give_room(0);
    }

    // The box needs more room than it was given.
    void grow()
    {
        if (!collecting())
            return;
        const std::size_t used = target_->size() - JxlDecoderReleaseBoxBuffer(decoder_);
        if (target_->size() >= max_box_bytes) {
            drop();
            return;
        }
        target_->resize(std::min(2 * target_->size(), max_box_bytes));
        give_room(used);
    }

    // The box being collected is complete.
    void finish()
    {
        if (!collecting())
            return;
        target_->resize(target_->size() - JxlDecoderReleaseBoxBuffer(decoder_));
        target_ = nullptr;
    }

    // The box being collected will not be complete.
    void drop()
    {
        if (!collecting())
            return;
        JxlDecoderReleaseBoxBuffer(decoder_);
        target_->clear();
        target_ = nullptr;
    }

    void put_into(PhotoMetadata& metadata) const
    {
        metadata.exif = exif_from_box(exif_);
        metadata.xmp.assign(xmp_.begin(), xmp_.end());
    }

private:
    void give_room(std::size_t used)
    {
        if (JxlDecoderSetBoxBuffer(decoder_, target_->data() + used, target_->size() - used) != JXL_DEC_SUCCESS)
            drop();
    }

    JxlDecoder* decoder_;
    std::vector<std::uint8_t> exif_;
    std::vector<std::uint8_t> xmp_;
    std::vector<std::uint8_t>* target_ = nullptr;
    bool seen_exif_ = false;
    bool seen_xmp_ = false;
};

// Whether the box the decoder has come to is of this type.
bool box_is(JxlDecoder* decoder, const char (&type)[5])
{
    JxlBoxType found;
    return JxlDecoderGetBoxType(decoder, found, JXL_TRUE) == JXL_DEC_SUCCESS && std::memcmp(found, type, 4) == 0;
}

// The frames a viewer shows (layers shown together count once), counted from
// their headers without decoding a pixel; 0 when the file cannot tell.
std::int64_t shown_frames(std::span<const std::uint8_t> file)
{
    const Decoder decoder = make_decoder(JXL_DEC_FRAME);
    // Left open, so that a cut file says it needs more instead of libjxl
    // reporting it on standard error.
    if (JxlDecoderSetInput(decoder.get(), file.data(), file.size()) != JXL_DEC_SUCCESS)
        return 0;
    std::int64_t frames = 0;
    for (;;) {
        switch (JxlDecoderProcessInput(decoder.get())) {
        case JXL_DEC_FRAME: ++frames; break;
        case JXL_DEC_SUCCESS: return frames;
        case JXL_DEC_NEED_MORE_INPUT: return frames > 1 ? frames : 0;
        default: return 0;
        }
    }
}

std::uint32_t common_divisor(std::uint64_t a, std::uint64_t b)
{
    while (b != 0)
        a = std::exchange(b, a % b);
    return static_cast<std::uint32_t>(a);
}

// A frame's duration in ticks of numerator / denominator a second, as a
// fraction of seconds: exact where it fits, else in milliseconds.
FrameDelay delay_of(std::uint32_t ticks, std::uint32_t numerator, std::uint32_t denominator)
{
    std::uint64_t top = std::uint64_t{ticks} * denominator, bottom = numerator;
    const std::uint64_t divisor = top == 0 ? bottom : common_divisor(top, bottom);
    top /= divisor;
    bottom /= divisor;
    if (top <= UINT32_MAX && bottom <= UINT32_MAX)
        return {static_cast<std::uint32_t>(top), static_cast<std::uint32_t>(bottom)};
    const std::uint64_t ms = (std::uint64_t{ticks} * denominator * 1000 + numerator / 2) / numerator;
    return {static_cast<std::uint32_t>(std::min<std::uint64_t>(ms, UINT32_MAX)), 1000};
}

Error too_large(std::int64_t width, std::int64_t height, std::int64_t limit)
{
    return Error(JxlFailure::too_large, "The picture is too large: " + std::to_string(width) + " x " +
                                            std::to_string(height) + " pixels, more than " +
                                            std::to_string((limit + 999'999) / 1'000'000) + " megapixels");
}

}  // namespace

JxlReader::JxlReader(std::span<const std::uint8_t> file, const DecodeLimits& limits)
    : file_(file), max_pixels_(limits.max_pixels)
{
    switch (JxlSignatureCheck(file.data(), file.size())) {
    case JXL_SIG_NOT_ENOUGH_BYTES: throw Error(JxlFailure::cut_off);
    case JXL_SIG_INVALID: throw Error(JxlFailure::not_jxl);
    default: break;
    }
    // Without image events libjxl walks past the frames without decoding them.
    const Decoder decoder = make_decoder(JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_BOX);
    // Brotli-compressed boxes unpacked where libjxl can; else they are left out.
    JxlDecoderSetDecompressBoxes(decoder.get(), JXL_TRUE);
    if (JxlDecoderSetInput(decoder.get(), file.data(), file.size()) != JXL_DEC_SUCCESS)
        throw Error(JxlFailure::damaged);

    MetadataBoxes boxes(decoder.get());
    JxlBasicInfo info{};
    bool have_info = false, have_colour = false, input_closed = false;
    // A JPEG transcoded without loss keeps the JPEG's own colours too, but
    // its pixels carry the JPEG's loss: it is a lossy source.
    bool holds_jpeg = false;
    for (bool walking = true; walking;) {
        switch (JxlDecoderProcessInput(decoder.get())) {
        case JXL_DEC_BASIC_INFO:
            if (JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS)
                throw Error(JxlFailure::damaged);
            have_info = true;
            break;
        case JXL_DEC_COLOR_ENCODING:
            header_.metadata.icc_profile =
                info.uses_original_profile ? profile_of_original(decoder.get()) : std::vector<std::uint8_t>{};
            have_colour = true;
            break;
        case JXL_DEC_BOX:
            holds_jpeg = holds_jpeg || box_is(decoder.get(), "jbrd");
            boxes.begin_box();
            break;
        case JXL_DEC_BOX_NEED_MORE_OUTPUT:
            if (!boxes.collecting())
                walking = false;
            boxes.grow();
            break;
        case JXL_DEC_SUCCESS:
            boxes.finish();
            walking = false;
            break;
        case JXL_DEC_NEED_MORE_INPUT:
            if (!have_colour)
                throw Error(JxlFailure::cut_off);
            // The file's end: a box that runs to it is complete once libjxl
            // knows there is nothing more. Closed only then, since libjxl
            // reports a cut codestream on standard error once it is.
            if (boxes.collecting() && !input_closed) {
                JxlDecoderCloseInput(decoder.get());
                input_closed = true;
            } else {
                boxes.drop();
                walking = false;
            }
            break;
        case JXL_DEC_ERROR:
            if (!have_colour)
                throw Error(JxlFailure::damaged);
            // The frames are damaged or cut: read() tells.
            boxes.drop();
            walking = false;
            break;
        default:
            walking = false;
            break;
        }
    }
    if (!have_info || !have_colour)
        throw Error(JxlFailure::damaged);
    if (info.xsize == 0 || info.ysize == 0 || info.xsize > INT32_MAX || info.ysize > INT32_MAX)
        throw Error(JxlFailure::damaged);

    header_.width = static_cast<std::int32_t>(info.xsize);
    header_.height = static_cast<std::int32_t>(info.ysize);
    header_.layout = info.alpha_bits > 0 ? RowLayout::bgra : RowLayout::bgr;
    header_.orientation = info.orientation >= 1 && info.orientation <= 8 ? static_cast<int>(info.orientation) : 1;
    // libjxl's own working memory while it decodes. A modular frame (every
    // lossless one) is held whole at 32 bits a sample: a lossless picture of
    // one colour at effort 7 measured 15.5 bytes a pixel with the rows, which
    // a 4 kB file of 100 megapixels can claim. A VarDCT frame takes less
    // (3.5 bytes a pixel measured), but which kind a frame is shows only in
    // its own header: every picture is counted as modular. (libjxl's row
    // callback was measured to take more, not less.)
    const std::int64_t samples = std::max<std::int64_t>(1, std::int64_t{info.num_color_channels} + info.num_extra_channels);
    const std::int64_t pixels = std::int64_t{header_.width} * header_.height;
    constexpr std::int64_t most = std::int64_t{1} << 62;  // more than any limit; sums of it cannot overflow
    header_.buffer_pixels = pixels > most / samples ? most : pixels * samples;
    boxes.put_into(header_.metadata);
    header_.carried = JxlCarried{info.uses_original_profile != JXL_FALSE && !holds_jpeg};
    original_colours_ = info.uses_original_profile != JXL_FALSE;
    grey_ = info.num_color_channels == 1;
    if (info.have_animation && info.animation.tps_numerator != 0 && info.animation.tps_denominator != 0) {
        const std::int64_t frames = shown_frames(file);
        if (frames != 1) {
            header_.animation = AnimationInfo{frames, info.animation.num_loops};
            ticks_numerator_ = info.animation.tps_numerator;
            ticks_denominator_ = info.animation.tps_denominator;
        }
    }
}

JxlReader::Decoder JxlReader::pixel_decoder() const
{
    // libjxl has no pixel limit of its own.
    if (max_pixels_ > 0 && std::int64_t{header_.width} * header_.height > max_pixels_)
        throw too_large(header_.width, header_.height, max_pixels_);
    Decoder decoder = make_decoder(JXL_DEC_COLOR_ENCODING | JXL_DEC_FRAME | JXL_DEC_FULL_IMAGE);
    JxlDecoderSetUnpremultiplyAlpha(decoder.get(), JXL_TRUE);
    // Left open: a cut file then says it needs more, and shows what it has.
    if (JxlDecoderSetInput(decoder.get(), file_.data(), file_.size()) != JXL_DEC_SUCCESS)
        throw Error(JxlFailure::damaged);
    return decoder;
}

bool JxlReader::next_frame(JxlDecoder* decoder, std::vector<std::uint8_t>& picture, std::uint32_t* duration,
                           bool& cut) const
{
    const int samples = channels(header_.layout);
    const JxlPixelFormat format{static_cast<std::uint32_t>(samples), JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    const std::size_t stride = static_cast<std::size_t>(header_.width) * static_cast<std::size_t>(samples);
    bool given = false;
    for (;;) {
        switch (JxlDecoderProcessInput(decoder)) {
        case JXL_DEC_COLOR_ENCODING: {
            // Lossy pixels are rendered in sRGB, which every result format
            // shows right, BMP and GIF included.
            const JxlColorEncoding colour = srgb(grey_);
            if (!original_colours_ && JxlDecoderSetPreferredColorProfile(decoder, &colour) != JXL_DEC_SUCCESS)
                throw Error(JxlFailure::damaged);
            break;
        }
        case JXL_DEC_FRAME:
            if (duration != nullptr) {
                JxlFrameHeader frame{};
                if (JxlDecoderGetFrameHeader(decoder, &frame) != JXL_DEC_SUCCESS)
                    throw Error(JxlFailure::damaged);
                *duration = frame.duration;
            }
            break;
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            std::size_t size = 0;
            if (JxlDecoderImageOutBufferSize(decoder, &format, &size) != JXL_DEC_SUCCESS ||
                size != stride * static_cast<std::size_t>(header_.height))
                throw Error(JxlFailure::damaged);
            // White where a cut file has nothing to show.
            picture.assign(size, 255);
            if (JxlDecoderSetImageOutBuffer(decoder, &format, picture.data(), picture.size()) != JXL_DEC_SUCCESS)
                throw Error(JxlFailure::damaged);
            given = true;
            break;
        }
        case JXL_DEC_FULL_IMAGE: return true;
        case JXL_DEC_SUCCESS: return false;
        case JXL_DEC_NEED_MORE_INPUT:
            if (!given || JxlDecoderFlushImage(decoder) != JXL_DEC_SUCCESS)
                throw Error(JxlFailure::cut_off);
            cut = true;
            return true;
        default: throw Error(JxlFailure::damaged);
        }
    }
}

void JxlReader::deliver(std::vector<std::uint8_t>& picture, RowSink& rows) const
{
    const int samples = channels(header_.layout);
    const std::size_t stride = static_cast<std::size_t>(header_.width) * static_cast<std::size_t>(samples);
    for (std::int32_t y = 0; y < header_.height; ++y) {
        std::uint8_t* row = picture.data() + static_cast<std::size_t>(y) * stride;
        // libjxl gives red first; the rows are blue first.
        swap_red_blue(row, row, static_cast<std::size_t>(header_.width), samples);
        rows.add_row(row);
    }
}

void JxlReader::read(int, RowSink& rows)
{
    const Decoder decoder = pixel_decoder();
    std::vector<std::uint8_t> picture;
    bool cut = false;
    // The first frame is the picture; an animation's others are not read.
    if (!next_frame(decoder.get(), picture, nullptr, cut) || picture.empty())
        throw Error(JxlFailure::damaged);
    header_.incomplete = cut;
    deliver(picture, rows);
}

bool JxlReader::read_frame(RowSink& rows, FrameDelay& delay)
{
    if (!frames_)
        frames_ = pixel_decoder();
    std::uint32_t duration = 0;
    // A cut file ends with what libjxl could show of its last frame.
    if (frames_cut_ || !next_frame(frames_.get(), canvas_, &duration, frames_cut_)) {
        canvas_.clear();
        return false;
    }
    if (canvas_.empty())
        throw Error(JxlFailure::damaged);
    header_.incomplete = header_.incomplete || frames_cut_;
    delay = delay_of(duration, ticks_numerator_, ticks_denominator_);
    deliver(canvas_, rows);
    return true;
}

}  // namespace fv
