/*
 * Builds an APNG in memory from bitmaps of equal size. Each added frame is turned into four-byte
 * pixels, compared with the one before, cut down to the rectangle that changed and compressed at
 * once, so that only the last frame's pixels and the compressed streams are kept. Nothing reaches
 * the sink until finish(), because the chunk that opens the animation states how many frames there
 * are. The first frame settles for the whole file whether it holds alpha.
 */
#include "png/apng_writer.h"

#include "platform/byte_order.h"
#include "platform/errors.h"
#include "png/apng_chunks.h"
#include "png/png_errors.h"
#include "png/png_writer.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace fv {

namespace {

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    // The highest byte goes first, as PNG stores its numbers: 258 becomes 0, 0, 1, 2.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// Image data goes into chunks of at most this much.
constexpr std::size_t max_data_chunk = std::size_t{1} << 20;

struct Rectangle {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
};

struct EncodedFrame {
    Rectangle area;
    ApngDelay delay;
    bool over = false;  // blended over what is shown, else in place of it
    std::vector<std::uint8_t> data;  // the zlib stream of its rows
};

// Two pixels a viewer tells apart: fully transparent ones look alike.
inline bool differ(const std::uint8_t* a, const std::uint8_t* b) noexcept
{
    return (a[3] != 0 || b[3] != 0) && std::memcmp(a, b, 4) != 0;
}

// The concatenated IDAT payloads of a PNG libpng wrote.
std::vector<std::uint8_t> image_data_of(std::span<const std::uint8_t> png)
{
    std::vector<std::uint8_t> data;
    // The walk starts after the 8-byte signature, and each step passes a chunk's length, type and
    // checksum, 12 bytes, beside its data: a 13-byte IHDR leads from 8 to 33. The subtraction is
    // unsigned, so it relies on chunk lengths that stay within the PNG. The zlib stream may be
    // split over several IDAT chunks at any byte, hence the joining.
    for (std::size_t at = 8; png.size() - at >= 12;) {
        const std::size_t length = load_u32(png.data() + at, ByteOrder::big);
        if (std::memcmp(png.data() + at + 4, "IDAT", 4) == 0)
            data.insert(data.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                        png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        at += 12 + length;
    }
    return data;
}

// Holds the animation between calls. Every frame is stored as a change to the one before it and is
// never disposed of, so shown_ must match exactly what a viewer has on its canvas after the last
// frame.
class ApngEncoder final : public AnimationEncoder {
public:
    ApngEncoder(const AnimationStart& start, const EncodeOptions& options)
        : width_(start.width), height_(start.height), plays_(start.plays), metadata_(options.metadata)
    {
        // Sides of at least 1 are relied on later: the casts to unsigned keep their value, and
        // changed_area() can tell an empty result from a real one.
        if (width_ < 1 || height_ < 1)
            throw Error(PngFailure::empty_image);
    }

    void add_frame(const TBitmap& frame, FrameDelay delay) override
    {
        // Pixels are compared and addressed by the animation's width, so a frame of another size
        // can't be taken.
        if (frame.width() != width_ || frame.height() != height_)
            throw Error(PngFailure::unsupported_format,
                        "A frame of " + std::to_string(frame.width()) + " x " + std::to_string(frame.height()) +
                            " pixels in an animation of " + std::to_string(width_) + " x " + std::to_string(height_));
        // Settled before take(), which checks the frame's pixels against it.
        if (frames_.empty())
            alpha_ = frame.pixel_format() == PixelFormat::bits32 && frame.transparent();
        take(frame);

        EncodedFrame encoded;
        encoded.delay = apng_delay(delay);
        // The first frame covers the whole canvas, since it is also the still image in IDAT, and
        // there is nothing in shown_ yet to compare it with.
        encoded.area = frames_.empty() ? Rectangle{0, 0, static_cast<std::uint32_t>(width_),
                                                   static_cast<std::uint32_t>(height_)}
                                       : changed_area();
        // Laid over what is shown, unchanged pixels can be transparent, which
        // compresses to almost nothing; only where every change is opaque, or
        // falls on transparency, does that give the frame exactly.
        encoded.over = alpha_ && !frames_.empty() && can_blend_over(encoded.area);
        encoded.data = compress(encoded.area, encoded.over);
        frames_.push_back(std::move(encoded));
        // Done last, so that a later frame that fails to compress leaves shown_ at the last frame
        // stored. The old buffer becomes now_, and take() overwrites all of it.
        shown_.swap(now_);
    }

    void finish(ByteSink& sink) override
    {
        if (frames_.empty())
            throw Error(PngFailure::empty_image);
        // libpng writes the signature, IHDR and the metadata's chunks, as for
        // a still picture; the animation's chunks follow.
        PngWriteRequest header;
        header.width = static_cast<std::uint32_t>(width_);
        header.height = static_cast<std::uint32_t>(height_);
        header.colour_type = alpha_ ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
        header.metadata = metadata_;
        ByteSink start;
        write_png(header, start);

        std::vector<std::uint8_t> file(start.bytes().begin(), start.bytes().end());
        std::vector<std::uint8_t> control;
        // The count must equal the number of fcTL chunks written below, and acTL has to stand
        // before the first IDAT.
        put_u32(control, static_cast<std::uint32_t>(frames_.size()));
        put_u32(control, plays_);
        append_chunk(file, "acTL", control);
        // One sequence runs through fcTL and fdAT chunks together, while IDAT takes no number. If
        // the second frame needs two fdAT chunks, the first frame's fcTL is 0, the second's is 1,
        // its data 2 and 3, and the third frame's fcTL 4.
        std::uint32_t sequence = 0;
        for (std::size_t i = 0; i < frames_.size(); ++i) {
            const EncodedFrame& frame = frames_[i];
            control.clear();
            put_u32(control, sequence++);
            put_u32(control, frame.area.width);
            put_u32(control, frame.area.height);
            put_u32(control, frame.area.x);
            put_u32(control, frame.area.y);
            put_u16(control, frame.delay.numerator);
            put_u16(control, frame.delay.denominator);
            control.push_back(0);  // disposal: none, the next frame starts from this one
            control.push_back(frame.over ? 1 : 0);
            append_chunk(file, "fcTL", control);
            // A stream of 2.5 MiB is written as pieces of 1, 1 and 0.5 MiB. Readers join them
            // again, so a cut may fall anywhere.
            for (std::size_t at = 0; at < frame.data.size(); at += max_data_chunk) {
                const std::span<const std::uint8_t> piece =
                    std::span(frame.data).subspan(at, std::min(max_data_chunk, frame.data.size() - at));
                if (i == 0) {
                    append_chunk(file, "IDAT", piece);
                    continue;
                }
                std::vector<std::uint8_t> payload;
                payload.reserve(4 + piece.size());
                put_u32(payload, sequence++);
                payload.insert(payload.end(), piece.begin(), piece.end());
                append_chunk(file, "fdAT", payload);
            }
        }
        append_chunk(file, "IEND", {});
        sink.write(file);
    }

private:
    // The frame as blue, green, red, alpha in now_.
    void take(const TBitmap& frame)
    {
        // Other formats are converted to 24 bits first, so they come out opaque, and the second
        // call goes on to the copying below.
        if (frame.pixel_format() != PixelFormat::bits24 && frame.pixel_format() != PixelFormat::bits32) {
            take(frame.in_format(PixelFormat::bits24));
            return;
        }
        // In a 32-bit bitmap not marked transparent the fourth byte is no alpha: it is ignored,
        // and 255 is stored instead.
        const bool with_alpha = frame.pixel_format() == PixelFormat::bits32 && frame.transparent();
        const std::size_t samples = frame.pixel_format() == PixelFormat::bits32 ? 4 : 3;
        now_.resize(std::size_t{static_cast<std::uint32_t>(width_)} * static_cast<std::uint32_t>(height_) * 4);
        std::uint8_t* out = now_.data();
        for (std::int32_t y = 0; y < height_; ++y) {
            const std::uint8_t* in = frame.row(y);
            for (std::int32_t x = 0; x < width_; ++x, in += samples, out += 4) {
                std::memcpy(out, in, 3);
                out[3] = with_alpha ? in[3] : 255;
                // An animation begun without alpha holds none.
                if (!alpha_ && out[3] != 255)
                    throw Error(PngFailure::unsupported_format,
                                "A frame with transparency in an animation begun without it");
            }
        }
    }

    const std::uint8_t* pixel(const std::vector<std::uint8_t>& canvas, std::uint32_t x, std::uint32_t y) const
    {
        return canvas.data() + (std::size_t{y} * static_cast<std::uint32_t>(width_) + x) * 4;
    }

    // The smallest rectangle holding every pixel that changed since the last
    // frame; one pixel where none did, as a frame has at least one.
    Rectangle changed_area() const
    {
        const auto width = static_cast<std::uint32_t>(width_), height = static_cast<std::uint32_t>(height_);
        // The bounds start inside out, so the first changed pixel sets all four, and left stays
        // above right if there is none. Changes at (3, 5) and (7, 2) give left 3, right 7, top 2
        // and bottom 5: a rectangle at (3, 2) of 5 x 4.
        std::uint32_t left = width, right = 0, top = height, bottom = 0;
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                if (!differ(pixel(now_, x, y), pixel(shown_, x, y)))
                    continue;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
        if (left > right)
            return {0, 0, 1, 1};
        return {left, top, right - left + 1, bottom - top + 1};
    }

    bool can_blend_over(const Rectangle& area) const
    {
        for (std::uint32_t y = area.y; y < area.y + area.height; ++y) {
            for (std::uint32_t x = area.x; x < area.x + area.width; ++x) {
                const std::uint8_t* now = pixel(now_, x, y);
                const std::uint8_t* shown = pixel(shown_, x, y);
                // A changed pixel survives blending only if it is opaque, and so replaces what is
                // there, or if nothing visible lies under it. A half transparent one would mix
                // with the old colour, and a fully transparent one would leave it standing. A
                // single such pixel makes the whole frame replace its rectangle.
                if (differ(now, shown) && now[3] != 255 && shown[3] != 0)
                    return false;
            }
        }
        return true;
    }

    // The area's rows, red first, through libpng as the still writer sets it.
    std::vector<std::uint8_t> compress(const Rectangle& area, bool over) const
    {
        const std::size_t samples = alpha_ ? 4 : 3;
        const std::size_t row_bytes = std::size_t{area.width} * samples;
        std::vector<std::uint8_t> pixels(row_bytes * area.height);
        std::vector<std::uint8_t*> rows(area.height);
        for (std::uint32_t r = 0; r < area.height; ++r) {
            std::uint8_t* out = pixels.data() + r * row_bytes;
            rows[r] = out;
            for (std::uint32_t c = 0; c < area.width; ++c, out += samples) {
                const std::uint8_t* now = pixel(now_, area.x + c, area.y + r);
                // Alpha 0 leaves the viewer's canvas as it is. This uses the same test as
                // can_blend_over(), so each pixel is either left out here or was found there to
                // blend exactly.
                if (over && !differ(now, pixel(shown_, area.x + c, area.y + r))) {
                    std::memset(out, 0, samples);
                    continue;
                }
                // Bitmaps hold blue first, PNG red first.
                out[0] = now[2], out[1] = now[1], out[2] = now[0];
                if (alpha_)
                    out[3] = now[3];
            }
        }
        PngWriteRequest request;
        request.width = area.width;
        request.height = area.height;
        request.colour_type = alpha_ ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
        // The row pointers lead into pixels, which must stay in place until write_png() returns.
        request.rows = rows;
        ByteSink png;
        write_png(request, png);
        // Only the zlib stream is kept: the small PNG's size goes into the frame's fcTL instead.
        return image_data_of(png.bytes());
    }

    std::int32_t width_;
    std::int32_t height_;
    std::uint32_t plays_;
    PhotoMetadata metadata_;
    bool alpha_ = false;
    std::vector<std::uint8_t> shown_;  // the last frame, as a viewer shows it: blue, green, red, alpha
    std::vector<std::uint8_t> now_;    // the frame being added
    std::vector<EncodedFrame> frames_;
};

}  // namespace

ApngDelay apng_delay(FrameDelay delay) noexcept
{
    // A denominator of 0 is taken as 1, so the divisions below are defined. A delay of 0 reduces
    // to 0/1.
    std::uint64_t numerator = delay.numerator, denominator = std::max<std::uint32_t>(delay.denominator, 1);
    const std::uint64_t divisor = std::gcd(numerator, denominator);
    if (divisor > 1)
        numerator /= divisor, denominator /= divisor;
    // Reducing first keeps many delays exact: 100100/3003000 becomes 1/30.
    if (numerator <= 0xFFFF && denominator <= 0xFFFF)
        return {static_cast<std::uint16_t>(numerator), static_cast<std::uint16_t>(denominator)};
    // The finest unit that holds it: milliseconds, hundredths, or seconds.
    for (const std::uint64_t unit : {1000u, 100u, 1u}) {
        // Rounded to the nearest count, and the first unit whose count fits in 16 bits wins.
        // 100003/3000000 gives 33/1000. 200001/2000, just over 100 seconds, is too many
        // milliseconds and becomes 10000/100. In whole seconds anything longer is capped at 65535.
        const std::uint64_t count = (numerator * unit + denominator / 2) / denominator;
        if (count <= 0xFFFF || unit == 1)
            return {static_cast<std::uint16_t>(std::min<std::uint64_t>(count, 0xFFFF)),
                    static_cast<std::uint16_t>(unit)};
    }
    return {};
}

std::unique_ptr<AnimationEncoder> encode_apng(const AnimationStart& start, const EncodeOptions& options)
{
    return std::make_unique<ApngEncoder>(start, options);
}

}  // namespace fv
