#include "jpeg/jpeg_encoder.h"

#include "jpeg/jpeg_library.h"
#include "jpeg/jpeg_markers.h"

namespace fv {

std::vector<std::uint8_t> encode_jpeg(const TBitmap& raster, const JpegSettings& settings,
                                      const PhotoMetadata& metadata)
{
    std::vector<std::uint8_t> bytes;
    if (raster.empty())
        return bytes;
    // Only a raster of another format is converted.
    TBitmap colour;
    const TBitmap* source = &raster;
    if (raster.pixel_format() != PixelFormat::bits24) {
        colour = raster.in_format(PixelFormat::bits24);
        source = &colour;
    }
    // Room for any photograph's result at once, so that the bytes are never
    // moved as they grow; pages that are not written are never taken.
    bytes.reserve(source->stride() * static_cast<std::size_t>(source->height()) / 4 + jpeg_library::block_size);
    jpeg_library::Compressor compressor(bytes);
    jpeg_compress_struct& info = compressor.info();
    const std::vector<JpegMarker> markers = markers_for_metadata(metadata);
    compressor.run([&] {
        info.image_width = static_cast<JDIMENSION>(source->width());
        info.image_height = static_cast<JDIMENSION>(source->height());
        info.input_components = 3;
        info.in_color_space = JCS_EXT_BGR;  // the raster's own byte order
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, settings.compression_quality, TRUE);
        if (settings.grayscale)
            jpeg_set_colorspace(&info, JCS_GRAYSCALE);
        if (settings.progressive_encoding)
            jpeg_simple_progression(&info);
        jpeg_start_compress(&info, TRUE);
        for (const JpegMarker& marker : markers)
            jpeg_write_marker(&info, marker.code, marker.data.data(), static_cast<unsigned>(marker.data.size()));
        while (info.next_scanline < info.image_height) {
            // libjpeg only reads the row it is given.
            auto row = const_cast<JSAMPROW>(source->row(static_cast<std::int32_t>(info.next_scanline)));
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
    });
    return bytes;
}

}  // namespace fv
