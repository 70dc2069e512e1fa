// The run's PNG codec: what open tells, the rows read delivers, and how the
// run lays transparent pixels over one background.
#include "metadata/exif.h"
#include "png/png_codec.h"
#include "png/png_errors.h"
#include "run/file_job.h"
#include "run/pixel_pool.h"

#include "png_maker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace fv {
namespace {

using test::make_png;
using test::PngPicture;

// The reader reads from the file until it is gone.
std::unique_ptr<ImageReader> open_png(const std::vector<std::uint8_t>& file) { return PngCodec().open(file, {}); }
// A temporary would otherwise bind to the const reference above and be gone at the end of the
// statement, leaving the reader without its bytes. Deleted, this overload turns
// open_png(make_png(picture)) into a compile error, so callers must keep the file in a variable.
std::unique_ptr<ImageReader> open_png(std::vector<std::uint8_t>&& file) = delete;

Rgb colour_at(const TBitmap& raster, std::int32_t x, std::int32_t y)
{
    // The fourth byte of the entry is dropped, so that pixels compare as plain colours.
    const ColourEntry c = raster.pixel(x, y);
    return {c.red, c.green, c.blue};
}

TEST(PngCodec, OpenTellsSizeLayoutBackgroundAndBuffer)
{
    struct Case {
        const char* name;
        PngPicture picture;
        RowLayout layout;
        std::optional<Rgb> background;
        std::int64_t buffer_pixels;
    };
    auto picture = [](int colour_type, int bit_depth, int interlace) {
        PngPicture p;
        p.width = 5;
        p.height = 3;
        p.colour_type = colour_type;
        p.bit_depth = bit_depth;
        p.interlace = interlace;
        // The value 1 fits every bit depth down to a single bit, and in a palette picture it names
        // the second of the two entries below.
        p.samples.assign(15 * static_cast<std::size_t>(test::samples_per_pixel(colour_type)), 1);
        if (colour_type == PNG_COLOR_TYPE_PALETTE)
            p.palette = {{10, 20, 30}, {40, 50, 60}};
        return p;
    };
    // The one alpha value belongs to palette entry 0, while all pixels use entry 1, which stays
    // opaque. The layout must still be bgra, since it follows from the chunk and not from the
    // pixels.
    PngPicture palette_alpha = picture(PNG_COLOR_TYPE_PALETTE, 8, PNG_INTERLACE_NONE);
    palette_alpha.palette_alpha = {0};
    // The last field of png_color_16 is the gray value, so this names gray 1 as transparent.
    PngPicture gray_alpha = picture(PNG_COLOR_TYPE_GRAY, 8, PNG_INTERLACE_NONE);
    gray_alpha.transparent_colour = png_color_16{0, 0, 0, 0, 1};
    PngPicture with_background = picture(PNG_COLOR_TYPE_RGB, 16, PNG_INTERLACE_NONE);
    // The 16-bit background is cut to its high bytes: 0x0100, 0x02FF and 0x0380 become 1, 2 and 3.
    with_background.background = png_color_16{0, 0x0100, 0x02FF, 0x0380, 0};
    // The buffer is counted in pixels of four bytes, rounded up: 15 pixels of 3 bytes are 45 bytes
    // and so 12 pixels, while 15 of 4 bytes are exactly 15. A palette picture counts with its rows
    // already widened to colours. Without interlacing no buffer is needed.
    const std::vector<Case> cases{
        {"rgb", picture(PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE), RowLayout::bgr, std::nullopt, 0},
        {"gray 2 bits", picture(PNG_COLOR_TYPE_GRAY, 2, PNG_INTERLACE_NONE), RowLayout::bgr, std::nullopt, 0},
        {"rgba 16 bits", picture(PNG_COLOR_TYPE_RGB_ALPHA, 16, PNG_INTERLACE_NONE), RowLayout::bgra, std::nullopt, 0},
        {"gray alpha", picture(PNG_COLOR_TYPE_GRAY_ALPHA, 8, PNG_INTERLACE_NONE), RowLayout::bgra, std::nullopt, 0},
        {"palette with tRNS", palette_alpha, RowLayout::bgra, std::nullopt, 0},
        {"gray with tRNS", gray_alpha, RowLayout::bgra, std::nullopt, 0},
        {"bKGD", with_background, RowLayout::bgr, Rgb{1, 2, 3}, 0},
        // An interlaced picture is held whole: 5 × 3 pixels of 3 or 4 bytes.
        {"interlaced rgb", picture(PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_ADAM7), RowLayout::bgr, std::nullopt, 12},
        {"interlaced palette", picture(PNG_COLOR_TYPE_PALETTE, 1, PNG_INTERLACE_ADAM7), RowLayout::bgr, std::nullopt,
         12},
        {"interlaced rgba", picture(PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_INTERLACE_ADAM7), RowLayout::bgra, std::nullopt,
         15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = make_png(c.picture);
        const auto reader = open_png(file);
        const ImageHeader& header = reader->header();
        EXPECT_EQ(header.width, 5);
        EXPECT_EQ(header.height, 3);
        EXPECT_EQ(header.layout, c.layout);
        EXPECT_EQ(header.background, c.background);
        EXPECT_EQ(header.buffer_pixels, c.buffer_pixels);
        EXPECT_EQ(header.max_shrink, 1);
        // Decoding comes last, so the header is checked as open alone left it.
        EXPECT_EQ(whole_picture(*reader).width(), 5);
    }
}

TEST(PngCodec, DamagedHeaderFailsAtOpenDamagedImageDataAtRead)
{
    try {
        // Named rather than passed directly, because open_png takes no temporaries. The first byte
        // already differs from a PNG signature.
        const std::vector<std::uint8_t> jpeg{0xFF, 0xD8, 0xFF, 0xE0};
        open_png(jpeg);
        ADD_FAILURE() << "opened";
    } catch (const Error& error) {
        EXPECT_EQ(error.cause(), make_error_code(PngFailure::not_valid));
    }

    PngPicture picture;
    picture.samples = {1, 2, 3};
    auto file = make_png(picture);
    // The first data byte of a chunk lies 8 bytes after its offset, behind the length and the
    // type. The checksum is made right again after the change; otherwise the reader would stop at
    // the checksum and never reach the inflater whose message is expected below.
    for (const auto& chunk : test::list_chunks(file)) {
        if (chunk.type == "IDAT") {
            file[chunk.offset + 8] ^= 0x5A;  // the deflate header
            test::fix_crc(file, chunk.offset);
        }
    }
    // This stands outside the try block because the header is intact: an error thrown already at
    // open has to fail the test.
    const auto reader = open_png(file);
    try {
        whole_picture(*reader);
        ADD_FAILURE() << "decoded";
    } catch (const Error& error) {
        EXPECT_EQ(error.cause(), make_error_code(PngFailure::library));
        EXPECT_STREQ(error.what(), "IDAT: incorrect header check");
    }
}

TEST(PngCodec, MetadataBeforeTheImageDataAtOpenTheRestOnceRead)
{
    // The two orientations differ, so the value read tells which of the eXIf chunks was used.
    const std::vector<std::uint8_t> upright_right = orientation_only_exif(6);
    const std::vector<std::uint8_t> upright_left = orientation_only_exif(8);
    // A tEXt chunk holds the keyword, a zero byte and then the text, here "Late" and "x".
    const test::RawChunk late_text{"tEXt", {'L', 'a', 't', 'e', 0, 'x'}};
    struct Case {
        const char* name;
        std::vector<std::uint8_t> exif_before;
        std::vector<std::uint8_t> exif_after;
        int orientation_at_open;
        bool follows;
        int orientation_once_read;
    };
    // With the eXIf chunk only after the pixels, the header says 1 at first and announces by its
    // flag that the value may still change; once the picture is read it says 8.
    const std::vector<Case> cases{
        {"eXIf before", upright_right, {}, 6, false, 6},
        {"eXIf after", {}, upright_left, 1, true, 8},
        // libpng keeps the first eXIf it reads.
        {"eXIf before and after", upright_right, upright_left, 6, false, 6},
        {"no eXIf", {}, {}, 1, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PngPicture picture;
        picture.samples = {1, 2, 3};
        picture.texts = {{"Comment", "early"}};
        picture.exif = c.exif_before;
        picture.chunks_after = {late_text};
        if (!c.exif_after.empty())
            picture.chunks_after.push_back({"eXIf", c.exif_after});
        const auto file = make_png(picture);
        const auto reader = open_png(file);
        EXPECT_EQ(orientation_of(reader->header()), c.orientation_at_open);
        EXPECT_EQ(reader->header().orientation_follows_pixels, c.follows);
        EXPECT_EQ(reader->header().metadata.texts, (std::vector<PhotoText>{{"Comment", "early", false}}));

        // Only reading to the end brings the reader past the image data to the late chunks, so the
        // header is asked again afterwards.
        whole_picture(*reader);
        EXPECT_EQ(orientation_of(reader->header()), c.orientation_once_read);
        EXPECT_EQ(reader->header().metadata.texts,
                  (std::vector<PhotoText>{{"Comment", "early", false}, {"Late", "x", false}}));
    }
}

// A 16 × 16 icon: transparent black around an opaque square with an
// anti-aliased edge, the way icons and logos are stored.
constexpr Rgb shape{40, 80, 160};
// Sixteen bits wide only to match the type of the samples; the value itself is for 8-bit alpha.
constexpr std::uint16_t edge_alpha = 128;

// The opaque square covers 4 to 11 both ways, and its half transparent rim adds one pixel on each
// side, at 3 and 12. Passing no background leaves the bKGD chunk out.
PngPicture icon(std::optional<png_color_16> background)
{
    PngPicture picture;
    picture.width = 16;
    picture.height = 16;
    picture.colour_type = PNG_COLOR_TYPE_RGB_ALPHA;
    picture.background = background;
    for (std::uint32_t y = 0; y < 16; ++y) {
        for (std::uint32_t x = 0; x < 16; ++x) {
            const bool inside = x >= 4 && x <= 11 && y >= 4 && y <= 11;
            const bool edge = x >= 3 && x <= 12 && y >= 3 && y <= 12 && !inside;
            if (inside || edge)
                picture.samples.insert(picture.samples.end(),
                                       {shape.red, shape.green, shape.blue, inside ? std::uint16_t{255} : edge_alpha});
            else
                picture.samples.insert(picture.samples.end(), {0, 0, 0, 0});
        }
    }
    return picture;
}

// (a × background + (255 - a) × sample) div 255 with a = 255 - alpha.
Rgb laid_over(Rgb sample, std::uint16_t alpha, Rgb background)
{
    // Red 40 at alpha 128 over white: a is 127, and (127 × 255 + 128 × 40) / 255 is 37505 / 255,
    // cut to 147. Over a background red of 200 the same sample gives 119.
    const unsigned a = 255u - alpha;
    auto mix = [&](unsigned back, unsigned value) { return static_cast<std::uint8_t>((a * back + (255 - a) * value) / 255); };
    return {mix(background.red, sample.red), mix(background.green, sample.green), mix(background.blue, sample.blue)};
}

TEST(PngCodec, HalvedIconLiesOnWhiteWithoutDarkEdges)
{
    const auto file = make_png(icon(std::nullopt));
    const auto reader = open_png(file);
    RunSettings settings;
    settings.size = Percentage{50};
    // Widened to 64 bits before the multiplication, so the product is not formed in a narrower
    // type.
    PixelPool pixels(std::int64_t{settings.max_megapixels} * 1'000'000);
    const TBitmap result = resized_picture(*reader, settings, pixels);
    ASSERT_EQ(result.width(), 8);
    ASSERT_EQ(result.height(), 8);
    EXPECT_EQ(colour_at(result, 0, 0), (Rgb{255, 255, 255}));
    // Pixel (4, 4) of the half-size picture comes from around (8, 8) of the icon, well inside the
    // square, so its colour must come through exactly.
    EXPECT_EQ(colour_at(result, 4, 4), shape);
    // Between the shape and white, nothing may be darker than either allows.
    for (std::int32_t y = 0; y < 8; ++y) {
        // Every channel of the shape is below 255, so any mixture with white is at least as bright
        // as the shape. If the black stored in the transparent pixels were averaged in by itself,
        // the rim would fall below that bound.
        for (std::int32_t x = 0; x < 8; ++x) {
            const Rgb pixel = colour_at(result, x, y);
            EXPECT_GE(pixel.red, shape.red) << x << "," << y;
            EXPECT_GE(pixel.green, shape.green) << x << "," << y;
            EXPECT_GE(pixel.blue, shape.blue) << x << "," << y;
        }
    }
}

TEST(PngCodec, EveryPixelWithAlphaLiesOnTheBackgroundColourOrWhite)
{
    struct Case {
        const char* name;
        std::optional<png_color_16> chunk;
        Rgb background;
    };
    const std::vector<Case> cases{
        {"no bKGD", std::nullopt, {255, 255, 255}},
        {"bKGD", png_color_16{0, 200, 100, 50, 0}, {200, 100, 50}},
    };
    // The expected values come from laid_over, so the codec has to round as it does, by cutting
    // the fraction off.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = make_png(icon(c.chunk));
        const auto reader = open_png(file);
        const TBitmap picture = whole_picture(*reader);
        EXPECT_EQ(colour_at(picture, 0, 0), c.background);
        EXPECT_EQ(colour_at(picture, 15, 15), c.background);
        // Column 3 is the left rim of the square, the one place tried here where sample and
        // background really mix.
        EXPECT_EQ(colour_at(picture, 3, 7), laid_over(shape, edge_alpha, c.background));
        EXPECT_EQ(colour_at(picture, 7, 7), shape);
    }
}

TEST(PngCodec, OpaquePicturesKeepTheirColours)
{
    PngPicture rgb;
    rgb.width = 3;
    rgb.samples = {0, 0, 0, 10, 20, 30, 255, 128, 1};
    PngPicture rgba = rgb;
    rgba.colour_type = PNG_COLOR_TYPE_RGB_ALPHA;
    // The same three pixels with full alpha: laid over any background, a is 0 and each sample
    // comes back unchanged.
    rgba.samples = {0, 0, 0, 255, 10, 20, 30, 255, 255, 128, 1, 255};
    PngPicture with_background = rgb;
    // A background chunk in a picture without alpha must not touch its colours, not even the black
    // pixel.
    with_background.background = png_color_16{0, 200, 100, 50, 0};
    for (const PngPicture& picture : {rgb, rgba, with_background}) {
        const auto file = make_png(picture);
        // The reader is a temporary that lives to the end of this statement, which is enough
        // because the raster is returned by value.
        const TBitmap raster = whole_picture(*open_png(file));
        EXPECT_EQ(colour_at(raster, 0, 0), (Rgb{0, 0, 0}));
        EXPECT_EQ(colour_at(raster, 1, 0), (Rgb{10, 20, 30}));
        EXPECT_EQ(colour_at(raster, 2, 0), (Rgb{255, 128, 1}));
    }
}

}  // namespace
}  // namespace fv
