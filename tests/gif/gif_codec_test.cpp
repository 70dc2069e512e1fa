// The run's GIF codec, and a whole run over a folder of GIF files.
#include "formats/format_table.h"
#include "gif/gif_codec.h"
#include "gif/gif_image.h"
#include "gif_bytes.h"
#include "messages/failures.h"
#include "pixels/row_sinks.h"
#include "run/file_job.h"
#include "run/resize_run.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>

namespace fv {
namespace {

using test::Bytes;
using test::GifBuilder;
using test::TempDir;

// The folder of GIF fixtures that WholeRunOverTheSuite copies its input from; FV_FIXTURES_DIR has
// to be defined by the build.
const std::filesystem::path suite = std::filesystem::path(FV_FIXTURES_DIR) / "gif" / "suite";

TBitmap read_whole(const Bytes& file, const DecodeLimits& limits = {})
{
    // The codec is a temporary that is gone after this statement, so the reader must not refer
    // back to it. A failure of open and one of the later read both pass through to the caller.
    const auto reader = GifCodec().open(file, limits);
    return whole_picture(*reader);
}

// The result of a run with the default settings over a folder holding file
// alone; result_name when another format gives it another name.
Bytes halved_by_a_run(const Bytes& file, const std::string& name, const RunSettings& chosen = {},
                      const std::string& result_name = {})
{
    TempDir dir;
    test::write_file(dir.path() / name, file);
    ResizeRun run(format_table());
    RunSettings settings = chosen;
    // Set after chosen is copied, so a caller's settings can change anything but the folder.
    settings.source_folder = dir.folder();
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return bytes.
    EXPECT_EQ(run.start(settings), RunOutcome::completed);
    return test::read_file(dir.path() / "Neu" / (result_name.empty() ? name : result_name));
}

// A PNG's pixels with their alpha (32 bits where it has some).
TBitmap png_with_alpha(const Bytes& file)
{
    // The table row is dereferenced unchecked, so the table must hold a format named "png".
    const auto row = format_named(format_table(), "png");
    const auto codec = format_table()[*row].create(CodecContext{});
    const auto reader = codec->open(file, {});
    const ImageHeader& header = reader->header();
    // The rows take the layout the header names. That keeps the fourth byte of a bgra picture,
    // which reading through whole_picture would not show: there transparent pixels come out white.
    RasterRows rows(header.width, header.height, header.layout);
    reader->read(1, rows);
    return rows.take();
}

// Follows the two screen bytes from a source's header through the carried value into an encoded
// file, and checks that a second frame doesn't reach the picture.
TEST(GifCodec, ReadsTheFirstFrameAndCarriesTheScreenBytes)
{
    Bytes pixels(24);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i % 4);
    const Bytes file = GifBuilder()
                           .header(6, 4, 0x81, 3, 49)
                           .colours(4)
                           .descriptor(0, 0, 6, 4)
                           .image_data(pixels)
                           .descriptor(0, 0, 6, 4)
                           .image_data(Bytes(24, 0))
                           .trailer()
                           .bytes();
    const GifCodec codec;
    const auto reader = codec.open(file, {});
    const ImageHeader& header = reader->header();
    EXPECT_EQ(header.width, 6);
    EXPECT_EQ(header.height, 4);
    EXPECT_EQ(header.layout, RowLayout::bgr);
    const auto* carried = std::any_cast<GifCarried>(&header.carried);
    // The pointer form of any_cast gives null for another type instead of throwing, so this has to
    // stop the test before carried is dereferenced.
    ASSERT_NE(carried, nullptr);
    EXPECT_EQ(carried->background_index, 3);
    EXPECT_EQ(carried->aspect_ratio, 49);
    const TBitmap picture = whole_picture(*reader);
    ASSERT_EQ(picture.width(), 6);
    ASSERT_EQ(picture.height(), 4);
    // Pixel 1 has index 1, whose entry is red 1, green 2, blue 3; ColourEntry lists blue first.
    // The second frame is index 0 throughout, so black here would mean that it had been drawn over
    // the first.
    EXPECT_EQ(picture.pixel(1, 0), (ColourEntry{3, 2, 1, 0}));

    // The result keeps them; the frame holds the raster's one colour. Without
    // them (a source of another format) both bytes are 0.
    TBitmap raster;
    raster.allocate(PixelFormat::bits24, 3, 2);
    for (int y = 0; y < 2; ++y)
        std::fill(raster.row(y), raster.row(y) + 9, std::uint8_t{200});
    for (const auto& [source, background, aspect] : {std::tuple{header.carried, 3, 49}, {std::any(), 0, 0}}) {
        ByteSink sink;
        codec.encode(raster, source, {}, sink);
        const auto bytes = sink.bytes();
        // Six bytes of signature, then the seven of the screen descriptor: width 3 and height 2
        // with the low byte first, the flags, the background index and the aspect ratio. The flags
        // 0x77 have their top bit clear, so no global colour table follows.
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 13),
                  (Bytes{'G', 'I', 'F', '8', '7', 'a', 3, 0, 2, 0, 0x77, static_cast<std::uint8_t>(background),
                         static_cast<std::uint8_t>(aspect)}));
        TGIFImage again;
        again.LoadFromBytes(bytes);
        // 3 × 2 pixels of one colour give six indices of 0, and entry 0 holds that colour
        // unchanged.
        EXPECT_EQ(Bytes(again.frame(0).pixels().begin(), again.frame(0).pixels().end()), Bytes(6, 0));
        EXPECT_EQ(again.frame(0).color_map().entry(0), (GifColour{200, 200, 200}));
    }
}

// A smooth colour gradient of some 60 000 colours.
TBitmap gradient(int width, int height)
{
    // Width and height must both be at least 2, since each is divided by itself less 1 below.
    TBitmap raster;
    raster.allocate(PixelFormat::bits24, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = raster.row(y) + 3 * x;
            // Red runs from 0 at the left to 255 at the right, green likewise from top to bottom,
            // and blue falls from 255 to 0 towards the bottom right corner. At width 320, x = 319
            // gives 319 * 255 / 319 = 255.
            p[2] = static_cast<std::uint8_t>(x * 255 / (width - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / (height - 1));
            p[0] = static_cast<std::uint8_t>(255 - (x + y) * 255 / (width + height - 2));
        }
    return raster;
}

// Tinted shading with fine grain, and a few round objects of their own
// colours, as a photograph has.
TBitmap photo(int width, int height)
{
    TBitmap raster;
    raster.allocate(PixelFormat::bits24, width, height);
    // The fixed seed gives the same grain in each run. The generator's raw output is used because
    // the standard fixes its sequence, while the results of the library's distributions may differ
    // between implementations.
    std::mt19937 random(1);
    // Centre and radius are fractions of the picture's width and height, so a disc is an ellipse
    // where the two differ: at 400 × 300 a radius of 0.18 spans 72 pixels across and 54 down.
    struct Disc {
        double x, y, radius;
        int colour[3];  // blue, green, red
    };
    const Disc discs[] = {{0.3, 0.4, 0.18, {30, 60, 200}}, {0.7, 0.6, 0.22, {40, 170, 60}}, {0.55, 0.2, 0.1, {210, 120, 40}}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double shade = 0.5 + 0.25 * std::sin(x / 61.0) + 0.2 * std::cos(y / 37.0 + x / 190.0);
            // From -6 to 6. The cast comes before the subtraction, as the generator's value is
            // unsigned and would wrap below 0. One draw serves all three channels, so the grain
            // changes a pixel's brightness more than its hue.
            const int grain = static_cast<int>(random() % 13) - 6;
            std::uint8_t* p = raster.row(y) + 3 * x;
            for (int c = 0; c < 3; ++c) {
                const double tint = 0.7 + 0.15 * c + 0.1 * std::sin((x + y) / (40.0 + 10 * c));
                int v = static_cast<int>(255 * shade * tint);
                for (const Disc& d : discs) {
                    const double dx = x / static_cast<double>(width) - d.x, dy = y / static_cast<double>(height) - d.y;
                    if (dx * dx + dy * dy < d.radius * d.radius)
                        v = static_cast<int>(d.colour[c] * (0.8 + 0.4 * shade));
                }
                // The clamp is needed at the top: shade is bounded by 0.95 and red's tint by 1.1,
                // so v may come to 266 before the grain, and the cast to a byte would turn that
                // into a dark value.
                p[c] = static_cast<std::uint8_t>(std::clamp(v + grain, 0, 255));
            }
        }
    return raster;
}

// The two measures catch different errors: the first counts each deviation whatever its sign, the
// second shows a colour cast, where deviations lean one way.
struct Likeness {
    double psnr;        // dB over the three channels
    double mean_shift;  // the largest shift of a channel's mean, in levels
};

// Takes its size from a, so b must be at least as wide and as high.
Likeness likeness(const TBitmap& a, const TBitmap& b)
{
    std::vector<std::uint8_t> row_a(static_cast<std::size_t>(a.width()) * 3), row_b(row_a.size());
    double squares = 0, shift[3] = {};
    for (std::int32_t y = 0; y < a.height(); ++y) {
        a.read_row_bgr(y, row_a.data());
        b.read_row_bgr(y, row_b.data());
        for (std::size_t i = 0; i < row_a.size(); ++i) {
            const int d = row_b[i] - row_a[i];
            squares += d * d;
            // Signed, so that errors up and down cancel out within a channel; i % 3 is the
            // channel, as the rows hold three bytes per pixel.
            shift[i % 3] += d;
        }
    }
    const double pixels = static_cast<double>(a.width()) * a.height();
    double worst = 0;
    for (const double s : shift)
        worst = std::max(worst, std::abs(s / pixels));
    // The mean squared error is squares / (3 * pixels). With each value off by 2 it is 4, which
    // gives 10 * log10(65025 / 4), about 42.1 dB. Taking at least 1 for squares keeps equal
    // pictures from dividing by zero.
    return {10 * std::log10(255.0 * 255.0 * 3 * pixels / std::max(squares, 1.0)), worst};
}

// Encodes with nothing carried over from a source, and copies the bytes out because the sink ends
// with the function.
Bytes encoded(const TBitmap& raster)
{
    ByteSink sink;
    GifCodec().encode(raster, {}, {}, sink);
    return {sink.bytes().begin(), sink.bytes().end()};
}

TEST(GifCodec, ResultsLookLikeGradientsAndPhotos)
{
    struct Case {
        const char* name;
        TBitmap picture;
        double min_psnr;
    };
    // ImageMagick's 256-colour GIFs of the same pictures: 31.4 dB and 34.8 dB,
    // each channel's mean within 0.05 levels. No worse than 2 dB below them,
    // and no mean off by more than a level.
    const Case cases[] = {{"gradient", gradient(320, 200), 29.5}, {"photo", photo(400, 300), 33.0}};
    for (const Case& c : cases) {
        const Bytes file = encoded(c.picture);
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 6), (Bytes{'G', 'I', 'F', '8', '7', 'a'}));
        // The frame's descriptor starts at byte 13, right after the signature and screen
        // descriptor, and its flags are its tenth byte, at 13 + 9 = 22. The top bit of 0x87
        // announces a local table, and the low three bits, 7, give its size as 2 to the power of
        // 8. An extension before the frame would move this byte.
        EXPECT_EQ(file[22], 0x87) << c.name;  // one frame with a local table of 256 entries
        const TBitmap result = read_whole(file);
        const Likeness seen = likeness(c.picture, result);
        EXPECT_GE(seen.psnr, c.min_psnr) << c.name;
        EXPECT_LE(seen.mean_shift, 1.0) << c.name;
    }
}

TEST(GifCodec, ResultsOfAtMost256ColoursAreExact)
{
    // The gradient only supplies a 256 × 2 bitmap; both of its rows are overwritten before they
    // are encoded.
    TBitmap picture = gradient(256, 2);
    // 256 greys, black among them, and 1 colour more.
    for (int x = 0; x < 256; ++x)
        std::fill_n(picture.row(0) + 3 * x, 3, static_cast<std::uint8_t>(x));
    for (const int colours : {256, 257}) {
        std::fill_n(picture.row(1), 3 * 256, std::uint8_t{0});
        // Black is already among the greys of row 0, so a black row 1 adds no colour. Setting one
        // blue byte to 1 adds the 257th.
        picture.row(1)[0] = colours == 257 ? 1 : 0;
        const TBitmap result = read_whole(encoded(picture));
        bool same = true;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 256; ++x)
                same = same && result.pixel(x, y) == picture.pixel(x, y);
        // With 257 colours a table of 256 entries can't hold them all, so at least one pixel has
        // to differ; a match there would mean that the comparison proves nothing.
        EXPECT_EQ(same, colours == 256) << colours;
    }
}

TEST(GifCodec, HeaderTellsTheSizeOfTheRenderedFirstFrame)
{
    const Bytes small_frame = GifBuilder().header(30, 20, 0x81).colours(4).descriptor(2, 3, 4, 5).image_data(Bytes(20, 1)).trailer().bytes();
    const Bytes full_frame = test::simple_gif(30, 20, Bytes(600, 1));
    const Bytes no_frame = GifBuilder().header(30, 20, 0x81).colours(4).trailer().bytes();
    const Bytes only_a_comment = GifBuilder().header(30, 20, 0x81).colours(4).raw({0x21, 0xFE, 1, 'c', 0}).trailer().bytes();
    struct Case {
        const char* name;
        // A reference, so the byte vectors above must outlive the loop.
        const Bytes& file;
        std::int32_t width, height;
        std::int64_t buffer_pixels;  // indices and 8-bit frame, 24-bit screen
    };
    // The byte counts are divided by 4, as buffer_pixels counts pixels of four bytes. The small
    // frame needs 20 bytes of indices, 20 of frame and 1800 of screen: 1840, rounded up to 460.
    // The full frame does without a separate screen and needs 1200 / 4 = 300.
    for (const Case& c : {Case{"small frame", small_frame, 30, 20, (2 * 20 + 3 * 600 + 3) / 4},
                          Case{"full frame", full_frame, 30, 20, 2 * 600 / 4}, Case{"no frame", no_frame, 0, 0, 0},
                          Case{"only a comment", only_a_comment, 30, 20, 3 * 600 / 4}}) {
        const auto reader = GifCodec().open(c.file, {});
        EXPECT_EQ(reader->header().width, c.width) << c.name;
        EXPECT_EQ(reader->header().height, c.height) << c.name;
        EXPECT_EQ(reader->header().buffer_pixels, c.buffer_pixels) << c.name;
        const TBitmap picture = whole_picture(*reader);
        EXPECT_EQ(picture.width(), c.width) << c.name;
        EXPECT_EQ(picture.height(), c.height) << c.name;
    }
    // open reads no further than the first frame's descriptor; read reads all.
    const Bytes damaged_later = GifBuilder().header(30, 20, 0x81).colours(4).descriptor(2, 3, 4, 5).image_data(Bytes(20, 1)).raw({0x21, 0x02, 0}).bytes();
    const auto reader = GifCodec().open(damaged_later, {});
    EXPECT_EQ(reader->header().width, 30);
    // The lambda holds the read alone, so the failure is shown to come from there and not from
    // open.
    EXPECT_EQ(test::failure_of([&] { whole_picture(*reader); }), make_error_code(GifFailure::unknown_extension));
}

TEST(GifCodec, LimitsRefuseAFirstFrameOrScreenBeyondThem)
{
    // Limits in pixels: the 10 × 10 screen below is within 1000, its frame of 100 × 20 = 2000 is
    // not.
    const DecodeLimits limits{1000};
    // A first frame larger than its screen.
    const Bytes wide_frame = GifBuilder().header(10, 10, 0x81).colours(4).descriptor(0, 0, 100, 20).image_data({1}).trailer().bytes();
    // Caught by hand instead of through failure_of, because the message is checked as well as the
    // cause.
    try {
        GifCodec().open(wide_frame, limits);
        ADD_FAILURE() << "no failure";
    } catch (const Error& e) {
        EXPECT_EQ(e.cause(), make_error_code(EngineFailure::picture_too_large));
        EXPECT_STREQ(e.what(), "The picture is too large: 100 x 20 pixels, more than 1 megapixels");
    }
    // Under the default limits the same file opens, and the header gives the screen's width of 10,
    // not the frame's 100.
    EXPECT_EQ(GifCodec().open(wide_frame, {}).get()->header().width, 10);

    // A screen beyond the limit around a small frame: damage read through
    // first, then the size.
    const GifBuilder screen = GifBuilder().header(100, 20).descriptor(0, 0, 2, 2).image_data({0, 1, 2, 3});
    // The builder's calls append to the object itself, so each case starts from its own copy of
    // screen. The file has no colour table at all, and that is reported although the screen's 2000
    // pixels exceed the limit too.
    EXPECT_EQ(test::failure_of([&] { GifCodec().open(GifBuilder(screen).trailer().bytes(), limits); }),
              make_error_code(GifFailure::no_color_table));
    // This file lacks a colour table as well, yet the unknown extension after the frame is what
    // gets reported: the blocks are read to the end before the table is missed.
    EXPECT_EQ(test::failure_of([&] { GifCodec().open(GifBuilder(screen).raw({0x21, 0x02, 0}).bytes(), limits); }),
              make_error_code(GifFailure::unknown_extension));
    const Bytes coloured = GifBuilder().header(100, 20, 0x81).colours(4).descriptor(0, 0, 2, 2).image_data({0, 1, 2, 3}).trailer().bytes();
    EXPECT_EQ(test::failure_of([&] { GifCodec().open(coloured, limits); }), make_error_code(EngineFailure::picture_too_large));
    // 100 × 20 is exactly 2000, so a picture as large as the limit is still accepted.
    EXPECT_EQ(read_whole(coloured, DecodeLimits{2000}).width(), 100);
}

TEST(GifCodec, FramesWithAlmostNoDataAreRead)
{
    // Only the code size and the terminator: the frame shows its fill colour.
    const std::pair<int, const char*> files[] = {{90, "f90.gif"}, {100, "f100.gif"}};
    TempDir dir;
    for (const auto& [side, name] : files)
        test::write_file(dir.path() / name,
                         GifBuilder().header(side, side, 0x81).colours(4).descriptor(0, 0, side, side).raw({2, 0}).trailer().bytes());
    ResizeRun run(format_table());
    RunSettings settings;
    settings.source_folder = dir.folder();
    ASSERT_EQ(run.start(settings), RunOutcome::completed);
    for (const auto& [side, name] : files) {
        const Bytes result = test::read_file(dir.path() / "Neu" / name);
        const auto reader = GifCodec().open(result, {});
        // Both sides are even, so the half is exact: 45 and 50.
        EXPECT_EQ(reader->header().width, side / 2);
        const TBitmap picture = whole_picture(*reader);
        // Black is entry 0 of the table; a frame without any pixel data has to survive decoding,
        // halving and encoding with that colour.
        EXPECT_EQ(picture.pixel(side / 4, side / 4), (ColourEntry{0, 0, 0, 0}));
    }
}

TEST(GifCodec, LongAnimationIsReadOneFrameAtATime)
{
    // 1200 frames of 600 × 600, together more than the run's 400 megapixels;
    // each holds no more than its code size, and its fill does the rest.
    GifBuilder animation = GifBuilder().header(600, 600, 0x81).colours(4);
    for (int i = 0; i < 1200; ++i)
        animation.graphic_control(0, 0, 10).descriptor(0, 0, 600, 600).raw({2, 0});
    const Bytes file = animation.trailer().bytes();
    // A frame takes about 20 bytes here, so the file is some 24 000 bytes long, although its
    // frames unfold to 1200 * 360 000 = 432 million pixels.
    ASSERT_LT(file.size(), 100'000u);
    // An animation's canvas, the rectangle a frame restores, and one frame's indices.
    const ImageHeader header = GifCodec().open(file, {})->header();
    // 720 000 + 90 000 = 810 000, with no factor for the 1200 frames: the need must not grow with
    // the animation's length, or a run would refuse this file.
    EXPECT_EQ(header.buffer_pixels, 2 * 600 * 600 + 600 * 600 / 4);
    EXPECT_EQ(header.animation->frame_count, 1200);

    TGIFImage result;
    result.LoadFromBytes(halved_by_a_run(file, "long.gif"));
    EXPECT_EQ(result.Width(), 300);
    EXPECT_EQ(result.Height(), 300);
}

TEST(GifCodec, TransparentPixelsComeOutWhite)
{
    // Index 0 holds black and is transparent.
    const Bytes file = GifBuilder()
                           .header(4, 2, 0x81)
                           .colours(4)
                           .graphic_control(1, 0)
                           .descriptor(0, 0, 4, 2)
                           .image_data({0, 0, 3, 3, 0, 0, 3, 3})
                           .trailer()
                           .bytes();
    const TBitmap picture = read_whole(file);
    EXPECT_EQ(picture.pixel(0, 0), (ColourEntry{255, 255, 255, 0}));
    // Column 3 of row 1 has index 3, whose entry is red 3, green 6, blue 9.
    EXPECT_EQ(picture.pixel(3, 1), (ColourEntry{9, 6, 3, 0}));

    // The two left columns are transparent in both rows, so the left pixel of the 2 × 1 result has
    // no opaque colour to mix in and must be pure white.
    EXPECT_EQ(read_whole(halved_by_a_run(file, "t.gif")).pixel(0, 0), (ColourEntry{255, 255, 255, 0}));
}

TEST(GifCodec, TransparencyIsHandedToTheRun)
{
    // Index 0 is transparent; the frame leaves the screen's lower rows uncovered.
    const Bytes file = GifBuilder()
                           .header(4, 4, 0x81)
                           .colours(4)
                           .graphic_control(1, 0)
                           .descriptor(0, 0, 4, 2)
                           .image_data({0, 0, 3, 3, 0, 0, 3, 3})
                           .trailer()
                           .bytes();
    const auto reader = GifCodec().open(file, {});
    // The layout has to be known before any row is read, since the caller sizes its rows by it;
    // RasterRows below is made for the same bgra.
    ASSERT_EQ(reader->header().layout, RowLayout::bgra);
    EXPECT_FALSE(reader->header().background.has_value());
    RasterRows rows(4, 4, RowLayout::bgra);
    reader->read(1, rows);
    const TBitmap picture = rows.take();
    const auto alpha = [&](int x, int y) { return picture.row(y)[4 * x + 3]; };
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(3, 1), 255);
    // Byte 12 is the first of pixel 3, at four bytes per pixel.
    EXPECT_EQ(picture.row(1)[12], 9);  // blue of entry 3, as it is
    // Row 3 lies below the frame, which ends after row 1; what no frame covers counts as
    // transparent, not as the background colour.
    EXPECT_EQ(alpha(3, 3), 0);

    // Kept in a PNG result: two transparent columns beside two opaque ones,
    // and the uncovered half transparent too.
    RunSettings settings;
    settings.keep_transparency = true;
    settings.result_format = "png";
    // The result's extension follows the chosen format, so its name has to be given apart from the
    // source's.
    const TBitmap halved = png_with_alpha(halved_by_a_run(file, "t.gif", settings, "t.png"));
    ASSERT_EQ(halved.pixel_format(), PixelFormat::bits32);
    ASSERT_EQ(halved.width(), 2);
    // Bytes 3 and 7 are the alphas of the two pixels in a row. Row 0 comes from the frame's two
    // rows and row 1 from the uncovered ones.
    EXPECT_EQ(halved.row(0)[3], 0);
    EXPECT_EQ(halved.row(0)[7], 255);
    EXPECT_EQ(halved.row(1)[3], 0);
    EXPECT_EQ(halved.row(1)[7], 0);

    // An opaque frame that fills its screen stays 24 bits.
    EXPECT_EQ(GifCodec().open(test::simple_gif(2, 2, {0, 1, 2, 3}), {})->header().layout, RowLayout::bgr);
}

TEST(GifCodec, WholeRunOverTheSuite)
{
    // The fixtures are copied, because a run writes its "Neu" folder inside the source folder.
    TempDir dir;
    for (const auto& entry : std::filesystem::directory_iterator(suite))
        if (entry.path().extension() == ".gif")
            std::filesystem::copy_file(entry.path(), dir.path() / entry.path().filename());
    ResizeRun run(format_table());
    RunSettings settings;
    settings.source_folder = dir.folder();
    settings.jobs = 2;
    ASSERT_EQ(run.start(settings), RunOutcome::completed);
    // Guards the loop below, which would pass without checking anything if the list were empty.
    // The number has to change when a GIF is added to the suite or taken out.
    EXPECT_EQ(run.file_list().size(), 13u);
    for (const FileEntry& entry : run.file_list()) {
        const std::string& path = entry.path;
        const std::filesystem::path source(path);
        TGIFImage in, out;
        in.LoadFromBytes(test::read_file(source));
        out.LoadFromBytes(test::read_file(dir.path() / "Neu" / source.filename()));
        // An animation keeps every frame; a still picture stays one, as it was written before.
        ASSERT_EQ(out.frame_count(), in.frame_count()) << path;
        // Odd sizes round up: a width of 15 gives 8, and a width of 1 stays 1 instead of becoming
        // 0.
        EXPECT_EQ(out.Width(), (in.Width() + 1) / 2) << path;
        EXPECT_EQ(out.Height(), (in.Height() + 1) / 2) << path;
        // The background index is compared for still pictures alone; nothing is asserted about it
        // for animations.
        if (in.frame_count() == 1) {
            EXPECT_EQ(out.header().descriptor().background_index, in.header().descriptor().background_index);
        }
    }
}

}  // namespace
}  // namespace fv
