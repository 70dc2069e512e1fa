// Filling a GIF image from a raster.
#include "gif/raster_convert.h"

#include "gif/color_lookup.h"
#include "gif/dib.h"
#include "gif/dither.h"
#include "gif/gif_image.h"

#include <cstring>

namespace fv {

TBitmap ReduceColors(const TBitmap& raster)
{
    TBitmap result;
    const TDIBReader reader(raster, PixelFormat::bits24);
    const PalettePtr palette = cube_palette();
    const TNetscapeColorLookup lookup;
    TDitherEngine<TNetscapeColorLookup> engine(reader.width(), lookup);
    TDIBWriter writer(result, PixelFormat::bits8, reader.width(), reader.height(), palette.get());
    for (int y = 0; y < reader.height(); ++y) {
        const std::uint8_t* in = reader.ScanLine(y);
        std::uint8_t* out = writer.ScanLine(y);
        for (int x = engine.column(); x >= 0 && x < engine.width(); x = engine.column()) {
            const std::uint8_t* p = in + 3 * static_cast<std::size_t>(x);
            std::uint8_t blue = p[0], green = p[1], red = p[2];
            out[x] = engine.Dither(red, green, blue);
        }
        engine.NextLine();
    }
    writer.Finish();
    return result;
}

void TGIFSubImage::Assign(const TBitmap& raster)
{
    Clear();
    if (raster.empty())
        return;
    // A frame's size is stored in 16 bits.
    if (raster.width() > 0xFFFF || raster.height() > 0xFFFF)
        throw GIFException(GifFailure::invalid_dimensions);
    set_width(raster.width());
    set_height(raster.height());

    auto reduced = std::make_unique<TBitmap>(raster.pixel_format() == PixelFormat::bits8 ? raster : ReduceColors(raster));
    EnsurePixelArray();
    const TDIBReader reader(*reduced, PixelFormat::bits8);
    color_map_.TakeRasterColors(reader.raster());
    const auto w = static_cast<std::size_t>(width());
    for (int y = 0; y < height(); ++y)
        std::memcpy(pixels_.data() + static_cast<std::size_t>(y) * w, reader.ScanLine(y), w);
    // TakeRasterColors dropped the cached raster; the reduced one is this frame's picture.
    raster_ = std::move(reduced);
}

void TGIFImage::Assign(const TBitmap& raster)
{
    ResetImage();
    auto frame = std::make_unique<TGIFSubImage>(*this);
    frame->Assign(raster);
    AddFrame(std::move(frame));
}

}  // namespace fv
