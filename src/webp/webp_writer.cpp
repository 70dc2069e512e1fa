#include "webp/webp_writer.h"

#include "platform/owned.h"
#include "webp/webp_errors.h"

#include <algorithm>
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

// The encoded picture with the metadata's chunks, in an extended file.
std::vector<std::uint8_t> with_metadata(const WebPMemoryWriter& encoded, const PhotoMetadata& metadata)
{
    const WebPData image{encoded.mem, encoded.size};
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

}  // namespace

// libwebp's quality factor was modelled on JPEG's, and at equal numbers the
// two look alike on photographs: JPEG quality q is WebP quality q (90 → 90).
float webp_quality(int quality) noexcept { return static_cast<float>(std::clamp(quality, 1, 100)); }

std::vector<std::uint8_t> encode_webp(const TBitmap& raster, bool lossless, const EncodeOptions& options)
{
    if (raster.width() < 1 || raster.height() < 1 || raster.width() > WEBP_MAX_DIMENSION ||
        raster.height() > WEBP_MAX_DIMENSION)
        throw cannot_encode(std::to_string(raster.width()) + " x " + std::to_string(raster.height()) +
                            " pixels, WebP holds 1 to " + std::to_string(WEBP_MAX_DIMENSION) + " a side");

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

    const PhotoMetadata& metadata = options.metadata;
    if (metadata.icc_profile.empty() && metadata.exif.empty() && metadata.xmp.empty())
        return {writer.get()->mem, writer.get()->mem + writer.get()->size};
    return with_metadata(*writer.get(), metadata);
}

}  // namespace fv
