// Filling a GIF image from a raster.
#include "gif/raster_convert.h"

#include "gif/color_lookup.h"
#include "gif/color_quantizer.h"
#include "gif/dib.h"
#include "gif/dither.h"
#include "gif/gif_image.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace fv {

namespace {

// Each pixel mapped by the engine, walking as it walks.
template <class Engine>
TBitmap map_pixels(const TDIBReader& reader, const TGIFPalette& palette, Engine& engine)
{
    TBitmap result;
    TDIBWriter writer(result, PixelFormat::bits8, reader.width(), reader.height(), &palette);
    for (int y = 0; y < reader.height(); ++y) {
        const std::uint8_t* in = reader.ScanLine(y);
        std::uint8_t* out = writer.ScanLine(y);
        // The engine owns the position: Dither has to move column() on, or this loop would not
        // end. Testing both sides lets a row run from right to left as well.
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

// The lookup has to answer with indices into the palette passed beside it, since that palette
// becomes the result's colour table.
template <class Lookup>
TBitmap map_onto(const TDIBReader& reader, const TGIFPalette& palette, const Lookup& lookup, bool diffuse)
{
    if (diffuse) {
        TFloydSteinbergDitherer<Lookup> engine(reader.width(), lookup);
        return map_pixels(reader, palette, engine);
    }
    TDitherEngine<Lookup> engine(reader.width(), lookup);
    return map_pixels(reader, palette, engine);
}

}  // namespace

TBitmap ReduceColors(const TBitmap& raster, const GifSettings& settings)
{
    const TDIBReader reader(raster, PixelFormat::bits24);
    const bool diffuse = settings.dithering == dither_floyd_steinberg;
    if (settings.color_reduction != reduce_to_own_palette)
        return map_onto(reader, *cube_palette(), TNetscapeColorLookup(), diffuse);

    // The clamp keeps the palette within what an 8-bit index can address: 0 bits gives 2 colours,
    // 12 bits gives 256.
    const int colours = 1 << std::clamp<std::uint32_t>(settings.reduction_bits, 1, 8);
    // With an entry for every colour there is no error to spread, so diffusion is off whatever the
    // settings ask.
    if (const std::optional<TGIFPalette> exact = distinct_colours(reader, colours))
        return map_onto(reader, *exact, TPaletteColorLookup(*exact), false);
    // The rows are walked twice: the palette can be made only after the quantizer has been given
    // every row, and mapping needs the finished palette.
    TColorQuantizer quantizer(colours);
    for (int y = 0; y < reader.height(); ++y)
        quantizer.AddPixels(reader.ScanLine(y), reader.width());
    const TGIFPalette palette = quantizer.MakePalette();
    return map_onto(reader, palette, TPaletteColorLookup(palette), diffuse);
}

void TGIFSubImage::Assign(const TBitmap& raster)
{
    // Clearing comes first, so an empty raster, or one refused for its size, still costs the frame
    // its former content.
    Clear();
    if (raster.empty())
        return;
    // A frame's size is stored in 16 bits.
    if (raster.width() > 0xFFFF || raster.height() > 0xFFFF)
        throw GIFException(GifFailure::invalid_dimensions);
    set_width(raster.width());
    set_height(raster.height());

    // An 8-bit raster keeps its own indices and skips the reduction settings; it is cloned because
    // the frame keeps the result.
    auto reduced = std::make_unique<TBitmap>(raster.pixel_format() == PixelFormat::bits8 ? raster.clone() : ReduceColors(raster, image_.settings()));
    // From here pixels_ must hold width × height bytes: rows are packed without padding, so at
    // width 5 row 2 starts at byte 10.
    EnsurePixelArray();
    const TDIBReader reader(*reduced, PixelFormat::bits8);
    color_map_.TakeRasterColors(reader.raster());
    const auto w = static_cast<std::size_t>(width());
    for (int y = 0; y < height(); ++y)
        std::memcpy(pixels_.data() + static_cast<std::size_t>(y) * w, reader.ScanLine(y), w);
    // TakeRasterColors dropped the cached raster; the reduced one is this frame's picture.
    raster_ = std::move(reduced);
}

// The old image is reset before the new frame is built, so a failure in between leaves it without
// the frame. An empty raster still adds a frame, a cleared one.
void TGIFImage::Assign(const TBitmap& raster)
{
    ResetImage();
    auto frame = std::make_unique<TGIFSubImage>(*this);
    frame->Assign(raster);
    AddFrame(std::move(frame));
}

}  // namespace fv
