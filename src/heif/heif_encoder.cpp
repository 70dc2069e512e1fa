#include "heif/heif_encoder.h"

#include "heif/heif_errors.h"
#include "heif/heif_library.h"
#include "heif/heif_metadata.h"
#include "heif/heif_rows.h"
#include "metadata/exif.h"
#include "pixels/orientation.h"
#include "pixels/red_first.h"

#include <algorithm>
#include <string>
#include <vector>

namespace fv {

namespace {

heif_compression_format format_of(HeifCompression compression)
{
    return compression == HeifCompression::hevc ? heif_compression_HEVC : heif_compression_AV1;
}

// The pixels as libheif takes them: interleaved red, green, blue (and alpha).
HeifImagePtr heif_picture(const TBitmap& raster, RowLayout layout)
{
    const std::int32_t width = raster.width();
    const std::int32_t height = raster.height();
    heif_image* raw = nullptr;
    check_write(heif_image_create(width, height, heif_colorspace_RGB,
                                  layout == RowLayout::bgra ? heif_chroma_interleaved_RGBA
                                                            : heif_chroma_interleaved_RGB,
                                  &raw));
    HeifImagePtr picture(raw);
    check_write(heif_image_add_plane(picture.get(), heif_channel_interleaved, width, height, 8));
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(picture.get(), heif_channel_interleaved, &stride);
    RedFirstRows rows(raster);
    for (std::int32_t y = 0; y < height; ++y)
        rows.copy(y, plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride));
    return picture;
}

HeifEncoderPtr encoder_for(heif_context* context, const HeifSettings& settings)
{
    const HeifCompression compression = settings.compression;
    heif_encoder* raw = nullptr;
    if (heif_context_get_encoder_for_format(context, format_of(compression), &raw).code != heif_error_Ok)
        throw Error(HeifFailure::no_encoder, std::string(make_error_code(HeifFailure::no_encoder).message()) +
                                                 (compression == HeifCompression::hevc ? ": HEVC" : ": AV1"));
    HeifEncoderPtr encoder(raw);
    check_write(heif_encoder_set_lossy_quality(encoder.get(), settings.quality));
    // The fastest settings: even so, halving a photo takes several times
    // as long as JPEG (decoding alone does). One thread per file, since the
    // run keeps every core busy with files; x265's pool gained a single
    // file a fifth in time and nothing in processor time.
    if (compression == HeifCompression::hevc) {
        check_write(heif_encoder_set_parameter(encoder.get(), "preset", "ultrafast"));
        check_write(heif_encoder_set_parameter(encoder.get(), "x265:pools", "1"));
        check_write(heif_encoder_set_parameter(encoder.get(), "x265:frame-threads", "1"));
    } else {
        check_write(heif_encoder_set_parameter(encoder.get(), "speed", "9"));
        check_write(heif_encoder_set_parameter(encoder.get(), "threads", "1"));
    }
    return encoder;
}

heif_error write_to_sink(heif_context*, const void* data, std::size_t size, void* sink) noexcept
{
    try {
        static_cast<ByteSink*>(sink)->write({static_cast<const std::uint8_t*>(data), size});
    } catch (...) {
        return {heif_error_Encoding_error, heif_suberror_Cannot_write_output_data, "Out of memory"};
    }
    return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

}  // namespace

// JPEG quality 90 is matched by libheif's 52 with HEVC and 82 with AV1 (at
// the speeds above): the lowest qualities whose results came at least as
// close to the picture as JPEG q90's, by PSNR and by SSIM, on three photos
// halved as the run halves them (bench/heif_quality), at 11 to 43 % (HEVC)
// and 3 to 40 % (AV1) fewer bytes. Other qualities follow linearly from
// 1 at 1 through that point to 100 at 100.
HeifSettings heif_settings(HeifCompression compression, int jpeg_quality)
{
    const int at_90 = compression == HeifCompression::hevc ? 52 : 82;
    const int quality = std::clamp(jpeg_quality, 1, 100);
    const int mapped = quality <= 90 ? 1 + ((quality - 1) * (at_90 - 1) + 44) / 89
                                     : at_90 + ((quality - 90) * (100 - at_90) + 5) / 10;
    return {compression, mapped};
}

void encode_heif(const TBitmap& raster, const HeifSettings& settings, const PhotoMetadata& source_metadata,
                 ByteSink& sink)
{
    const RowLayout layout =
        raster.pixel_format() == PixelFormat::bits32 && raster.transparent() ? RowLayout::bgra : RowLayout::bgr;
    const HeifImagePtr picture = heif_picture(raster, layout);
    attach_colour_profile(picture.get(), source_metadata);

    // Viewers turn a HEIF picture by its irot and imir boxes and never by its
    // EXIF, which therefore says 1, so that nothing turns twice.
    PhotoMetadata metadata = source_metadata;
    const int orientation = exif_orientation(metadata.exif);
    if (orientation != 1) {
        const bool turned = swaps_sides(orientation);
        const auto width = static_cast<std::uint32_t>(raster.width());
        const auto height = static_cast<std::uint32_t>(raster.height());
        metadata.exif = rewritten_exif(metadata.exif, 1, turned ? height : width, turned ? width : height);
    }
    const HeifEncodingOptionsPtr encoding(heif_encoding_options_alloc());
    encoding->save_alpha_channel = layout == RowLayout::bgra;
    encoding->image_orientation = static_cast<heif_orientation>(orientation);
    // The colour description in its own box, where readers look for it, as
    // iPhones write it; libheif 1.15 leaves it out of HEIC files by default
    // (a workaround for macOS).
    encoding->macOS_compatibility_workaround_no_nclx_profile = 0;

    const HeifContextPtr context = new_heif_context();
    const HeifEncoderPtr encoder = encoder_for(context.get(), settings);
    heif_image_handle* raw_handle = nullptr;
    check_write(heif_context_encode_image(context.get(), picture.get(), encoder.get(), encoding.get(), &raw_handle));
    const HeifHandlePtr handle(raw_handle);
    add_heif_metadata(context.get(), handle.get(), metadata);

    heif_writer writer{1, write_to_sink};
    check_write(heif_context_write(context.get(), &writer, &sink));
}

}  // namespace fv
