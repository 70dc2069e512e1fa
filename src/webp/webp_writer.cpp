#include "webp/webp_writer.h"

#include "platform/owned.h"
#include "webp/webp_errors.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>

#include <webp/encode.h>
#include <webp/mux.h>

namespace fv {

namespace {

// libwebp's method 0..6 trades speed for size. Measured on a 3.7 MP photo at
// quality 90: method 2 takes half the time of 4 (libwebp's default) for the
// same size and 0.07 dB less PSNR; 6 takes five times as long for 2 % less.
constexpr int lossy_method = 2;
// The lossless preset 0..9 sets method and effort together. 0 made files
// up to 1.7 times those of 3 (a screenshot); 2 came within 4.3 % of 3 on
// one photo of six, too close to count on; 3 takes about 1.25 times 2's time.
constexpr int lossless_level = 3;

class Picture {
public:
    Picture()
    {
        if (!WebPPictureInit(&picture_))
            throw Error(WebpFailure::cannot_encode);
    }
    ~Picture() { WebPPictureFree(&picture_); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    WebPPicture* get() noexcept { return &picture_; }

private:
    WebPPicture picture_;
};

class MemoryWriter {
public:
    MemoryWriter() { WebPMemoryWriterInit(&writer_); }
    ~MemoryWriter() { WebPMemoryWriterClear(&writer_); }
    MemoryWriter(const MemoryWriter&) = delete;
    MemoryWriter& operator=(const MemoryWriter&) = delete;
    WebPMemoryWriter* get() noexcept { return &writer_; }

private:
    WebPMemoryWriter writer_;
};

using Mux = Owned<WebPMux, WebPMuxDelete>;
using AnimEncoder = Owned<WebPAnimEncoder, WebPAnimEncoderDelete>;

Error cannot_encode(const std::string& why)
{
    return Error(WebpFailure::cannot_encode, "The picture cannot be written as WebP: " + why);
}

std::string encoding_error_text(WebPEncodingError error)
{
    switch (error) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY: return "out of memory";
    case VP8_ENC_ERROR_BAD_DIMENSION: return "bad dimension";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
    case VP8_ENC_ERROR_PARTITION_OVERFLOW: return "the picture does not fit the format";
    default: return "libwebp error " + std::to_string(static_cast<int>(error));
    }
}

// The raster's pixels in the picture: colour, and alpha where the raster has it.
void import_pixels(const TBitmap& raster, WebPPicture* picture)
{
    const int stride = static_cast<int>(raster.stride());
    int imported = 0;
    switch (raster.pixel_format()) {
    case PixelFormat::bits32:
        imported = raster.transparent() ? WebPPictureImportBGRA(picture, raster.row(0), stride)
                                        : WebPPictureImportBGRX(picture, raster.row(0), stride);
        break;
    case PixelFormat::bits24:
        imported = WebPPictureImportBGR(picture, raster.row(0), stride);
        break;
    default:
        import_pixels(raster.in_format(PixelFormat::bits24), picture);
        return;
    }
    if (!imported)
        throw cannot_encode(encoding_error_text(VP8_ENC_ERROR_OUT_OF_MEMORY));
}

void set_chunk(WebPMux* mux, const char fourcc[4], const std::uint8_t* bytes, std::size_t size)
{
    if (size == 0)
        return;
    const WebPData chunk{bytes, size};
    if (WebPMuxSetChunk(mux, fourcc, &chunk, 1) != WEBP_MUX_OK)
        throw cannot_encode(std::string("its ") + std::string(fourcc, 4) + " chunk was refused");
}

// The encoded file with the metadata's chunks, in an extended file.
std::vector<std::uint8_t> with_metadata(const WebPData& image, const PhotoMetadata& metadata)
{
    if (metadata.icc_profile.empty() && metadata.exif.empty() && metadata.xmp.empty())
        return {image.bytes, image.bytes + image.size};
    const Mux mux(WebPMuxCreate(&image, 0));
    if (!mux)
        throw cannot_encode(encoding_error_text(VP8_ENC_ERROR_OUT_OF_MEMORY));
    set_chunk(mux.get(), "ICCP", metadata.icc_profile.data(), metadata.icc_profile.size());
    set_chunk(mux.get(), "EXIF", metadata.exif.data(), metadata.exif.size());
    set_chunk(mux.get(), "XMP ", reinterpret_cast<const std::uint8_t*>(metadata.xmp.data()), metadata.xmp.size());
    WebPData assembled;
    WebPDataInit(&assembled);
    const Owned<WebPData, WebPDataClear> owner(&assembled);
    if (WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK)
        throw cannot_encode("its metadata could not be added");
    return {assembled.bytes, assembled.bytes + assembled.size};
}

void check_sides(std::int32_t width, std::int32_t height)
{
    if (width < 1 || height < 1 || width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION)
        throw cannot_encode(std::to_string(width) + " x " + std::to_string(height) + " pixels, WebP holds 1 to " +
                            std::to_string(WEBP_MAX_DIMENSION) + " a side");
}

WebPConfig config_for(bool lossless, const EncodeOptions& options)
{
    WebPConfig config;
    if (!WebPConfigInit(&config))
        throw cannot_encode("libwebp version mismatch");
    if (lossless) {
        WebPConfigLosslessPreset(&config, lossless_level);
        // Colours under transparent pixels stay too: lossless means every byte.
        config.exact = 1;
    } else {
        config.quality = webp_quality(options.quality);
        config.method = lossy_method;
    }
    return config;
}

// libwebp's animation encoder: each frame is compared with what the viewer
// already shows, and only the rectangle that changed is encoded, blended over
// or not, whichever is smaller.
class WebpAnimationEncoder final : public AnimationEncoder {
public:
    WebpAnimationEncoder(const AnimationStart& start, bool lossless, const EncodeOptions& options)
        : width_(start.width), height_(start.height), config_(config_for(lossless, options)),
          metadata_(options.metadata)
    {
        check_sides(width_, height_);
        WebPAnimEncoderOptions settings;
        if (!WebPAnimEncoderOptionsInit(&settings))
            throw cannot_encode("libwebp version mismatch");
        // WebP counts plays in 16 bits; more plays than that is as good as for ever.
        settings.anim_params.loop_count = static_cast<int>(std::min<std::uint32_t>(start.plays, 65535));
        // The area around a frame starts out transparent, as a viewer's canvas does.
        settings.anim_params.bgcolor = 0x00000000;
        encoder_.reset(WebPAnimEncoderNew(width_, height_, &settings));
        if (!encoder_)
            throw cannot_encode(encoding_error_text(VP8_ENC_ERROR_OUT_OF_MEMORY));
    }

    void add_frame(const TBitmap& frame, FrameDelay delay) override
    {
        if (frame.width() != width_ || frame.height() != height_)
            throw cannot_encode("a frame of " + std::to_string(frame.width()) + " x " +
                                std::to_string(frame.height()) + " pixels in an animation of " +
                                std::to_string(width_) + " x " + std::to_string(height_));
        Picture picture;
        picture.get()->width = width_;
        picture.get()->height = height_;
        picture.get()->use_argb = 1;  // the animation encoder compares frames in ARGB
        import_pixels(frame, picture.get());
        if (!WebPAnimEncoderAdd(encoder_.get(), picture.get(), timestamp_, &config_))
            throw cannot_encode(animation_error());
        // A frame lasts at most 24 bits of milliseconds; the timeline is an int.
        const std::int64_t duration = std::clamp<std::int64_t>(delay.milliseconds(), 0, 0xFFFFFF);
        if (duration > std::numeric_limits<int>::max() - timestamp_)
            throw cannot_encode("the animation lasts too long");
        timestamp_ += static_cast<int>(duration);
        ++frames_;
    }

    void finish(ByteSink& sink) override
    {
        if (frames_ == 0)
            throw cannot_encode("an animation without frames");
        // The end of the last frame's time.
        if (!WebPAnimEncoderAdd(encoder_.get(), nullptr, timestamp_, nullptr))
            throw cannot_encode(animation_error());
        WebPData assembled;
        WebPDataInit(&assembled);
        const Owned<WebPData, WebPDataClear> owner(&assembled);
        if (!WebPAnimEncoderAssemble(encoder_.get(), &assembled))
            throw cannot_encode(animation_error());
        sink.write(with_metadata(assembled, metadata_));
    }

private:
    std::string animation_error() const
    {
        const char* text = WebPAnimEncoderGetError(encoder_.get());
        return text != nullptr && *text != '\0' ? text : "libwebp's animation encoder failed";
    }

    std::int32_t width_;
    std::int32_t height_;
    WebPConfig config_;
    PhotoMetadata metadata_;
    AnimEncoder encoder_;
    int timestamp_ = 0;  // where the next frame starts, in milliseconds
    std::int64_t frames_ = 0;
};

}  // namespace

// libwebp's quality factor was modelled on JPEG's, and at equal numbers the
// two look alike on photographs: JPEG quality q is WebP quality q (90 → 90).
float webp_quality(int quality) noexcept { return static_cast<float>(std::clamp(quality, 1, 100)); }

std::vector<std::uint8_t> encode_webp(const TBitmap& raster, bool lossless, const EncodeOptions& options)
{
    check_sides(raster.width(), raster.height());
    WebPConfig config = config_for(lossless, options);

    Picture picture;
    picture.get()->width = raster.width();
    picture.get()->height = raster.height();
    picture.get()->use_argb = lossless ? 1 : 0;
    import_pixels(raster, picture.get());

    MemoryWriter writer;
    picture.get()->writer = WebPMemoryWrite;
    picture.get()->custom_ptr = writer.get();
    if (!WebPEncode(&config, picture.get()))
        throw cannot_encode(encoding_error_text(picture.get()->error_code));

    return with_metadata({writer.get()->mem, writer.get()->size}, options.metadata);
}

std::unique_ptr<AnimationEncoder> encode_webp_animation(const AnimationStart& start, bool lossless,
                                                        const EncodeOptions& options)
{
    return std::make_unique<WebpAnimationEncoder>(start, lossless, options);
}

}  // namespace fv
