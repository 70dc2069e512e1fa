// Animations: every frame read as a browser shows it, and written back whole.
#include "gif/gif_animation.h"
#include "gif/gif_codec.h"
#include "gif/gif_image.h"
#include "gif_bytes.h"
#include "support/external_tool.h"
#include "support/reader_rows.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fv {
namespace {

using test::Bytes;
using test::GifBuilder;

const std::filesystem::path suite = std::filesystem::path(FV_FIXTURES_DIR) / "gif" / "suite";

struct Frame {
    std::vector<std::uint8_t> pixels;  // rows as delivered
    FrameDelay delay;
};

// Every frame the reader delivers, in the header's layout.
std::vector<Frame> read_frames(ImageReader& reader)
{
    std::vector<Frame> frames;
    for (;;) {
        test::CapturedRows rows(reader.header());
        FrameDelay delay;
        if (!reader.read_frame(rows, delay)) {
            EXPECT_EQ(rows.rows, 0);
            return frames;
        }
        EXPECT_EQ(rows.rows, reader.header().height);
        frames.push_back({std::move(rows.pixels), delay});
    }
}

// What a tool prints, or nothing when it fails or is missing.
std::vector<std::uint8_t> tool_output(const std::string& command)
{
    const std::string out = test::output_of(command + " 2>/dev/null");
    return {out.begin(), out.end()};
}

// ImageMagick's frames as the canvas shows them, red, green, blue, alpha.
std::vector<std::uint8_t> coalesced(const std::filesystem::path& file)
{
    return tool_output("convert '" + file.string() + "' -coalesce -depth 8 rgba:-");
}

// One pixel of a 4 × 4 canvas frame in BGRA.
struct Pixel {
    int blue, green, red, alpha;
    friend bool operator==(const Pixel&, const Pixel&) = default;
};
Pixel at(const Frame& frame, int x, int y, int width = 4)
{
    const std::uint8_t* p = frame.pixels.data() + 4 * static_cast<std::size_t>(y * width + x);
    return {p[0], p[1], p[2], p[3]};
}

constexpr Pixel clear{255, 255, 255, 0};
// Entries of GifBuilder::colours: i is (i, 2 i, 3 i).
constexpr Pixel entry(int i) { return {3 * i, 2 * i, i, 255}; }

TEST(GifAnimation, HeaderTellsFramesAndPlays)
{
    const auto animation = [](std::optional<int> loops, int images) {
        GifBuilder file = GifBuilder().header(2, 2, 0x81).colours(4);
        if (loops)
            file.raw({0x21, 0xFF, 11}).text("NETSCAPE2.0").raw({3, 1}).u16(*loops).raw({0});
        for (int i = 0; i < images; ++i)
            file.graphic_control(0, 0, 7).descriptor(0, 0, 2, 2).image_data({1, 1, 1, 1});
        return file.trailer().bytes();
    };
    struct Case {
        std::optional<int> loops;
        std::uint32_t plays;
    };
    for (const Case& c : {Case{std::nullopt, 1}, Case{0, 0}, Case{2, 3}, Case{65535, 65536}}) {
        const Bytes file = animation(c.loops, 3);
        const auto reader = GifCodec().open(file, {});
        ASSERT_TRUE(reader->header().animation.has_value());
        EXPECT_EQ(reader->header().animation->frame_count, 3);
        EXPECT_EQ(reader->header().animation->plays, c.plays);
        // Opaque frames that fill the canvas need no alpha.
        EXPECT_EQ(reader->header().layout, RowLayout::bgr);
        const std::vector<Frame> frames = read_frames(*reader);
        ASSERT_EQ(frames.size(), 3u);
        EXPECT_EQ(frames[2].delay, (FrameDelay{7, 100}));
        EXPECT_EQ(frames[2].pixels, Bytes({3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1}));
    }
    // One image is a still picture, looping extension or not.
    const Bytes one = animation(0, 1);
    const auto still = GifCodec().open(one, {});
    EXPECT_FALSE(still->header().animation.has_value());
    FrameDelay delay;
    test::CapturedRows rows(still->header());
    EXPECT_FALSE(still->read_frame(rows, delay));
}

TEST(GifAnimation, FramesAreComposedAsBrowsersShowThem)
{
    // A 4 × 4 canvas; index 0 is transparent where a frame says so.
    // 1: rows 0-1 of colour 1, kept. 2: a 2 × 2 of colour 2 at (2, 2), its
    // top-left pixel transparent, restored to the background after it.
    // 3: colour 3 at (1, 1), restored to what was before it. 4: a 3 × 3 of
    // colour 4 at (3, 3), cut to its one pixel inside, delay 0.
    const Bytes file = GifBuilder()
                           .header(4, 4, 0x82)
                           .colours(8)
                           .graphic_control(0x04, 0, 10)
                           .descriptor(0, 0, 4, 2)
                           .image_data(Bytes(8, 1), 3)
                           .graphic_control(0x09, 0, 20)
                           .descriptor(2, 2, 2, 2)
                           .image_data({0, 2, 2, 2}, 3)
                           .graphic_control(0x0C, 0, 30)
                           .descriptor(1, 1, 1, 1)
                           .image_data({3}, 3)
                           .graphic_control(0x00, 0, 0)
                           .descriptor(3, 3, 3, 3)
                           .image_data(Bytes(9, 4), 3)
                           .trailer()
                           .bytes();
    const auto reader = GifCodec().open(file, {});
    ASSERT_EQ(reader->header().layout, RowLayout::bgra);
    EXPECT_EQ(reader->header().animation->frame_count, 4);
    const std::vector<Frame> frames = read_frames(*reader);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].delay, (FrameDelay{10, 100}));
    EXPECT_EQ(frames[3].delay, (FrameDelay{0, 100}));

    EXPECT_EQ(at(frames[0], 3, 1), entry(1));
    EXPECT_EQ(at(frames[0], 0, 2), clear);

    EXPECT_EQ(at(frames[1], 2, 2), clear);  // transparent index: the canvas shows
    EXPECT_EQ(at(frames[1], 3, 2), entry(2));
    EXPECT_EQ(at(frames[1], 3, 3), entry(2));

    EXPECT_EQ(at(frames[2], 3, 3), clear);  // frame 2 cleared its rectangle
    EXPECT_EQ(at(frames[2], 1, 1), entry(3));

    EXPECT_EQ(at(frames[3], 1, 1), entry(1));  // frame 3 restored what it covered
    EXPECT_EQ(at(frames[3], 3, 3), entry(4));
    EXPECT_EQ(at(frames[3], 2, 3), clear);
    EXPECT_EQ(at(frames[3], 0, 0), entry(1));
}

TEST(GifAnimation, SuiteMatchesImageMagick)
{
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(suite)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("animated_", 0) != 0)
            continue;
        const std::vector<std::uint8_t> expected = coalesced(entry.path());
        if (expected.empty())
            continue;  // ImageMagick is missing, or refuses this file
        const Bytes file = test::read_file(entry.path());
        const auto reader = GifCodec().open(file, {});
        const ImageHeader& header = reader->header();
        ASSERT_TRUE(header.animation.has_value()) << name;
        const std::vector<Frame> frames = read_frames(*reader);
        EXPECT_EQ(static_cast<std::int64_t>(frames.size()), header.animation->frame_count) << name;
        const std::size_t pixels = static_cast<std::size_t>(header.width) * static_cast<std::size_t>(header.height);
        ASSERT_EQ(expected.size(), frames.size() * pixels * 4) << name;
        const int samples = channels(header.layout);
        for (std::size_t f = 0; f < frames.size(); ++f)
            for (std::size_t i = 0; i < pixels; ++i) {
                const std::uint8_t* want = expected.data() + (f * pixels + i) * 4;
                const std::uint8_t* got = frames[f].pixels.data() + i * static_cast<std::size_t>(samples);
                const int alpha = samples == 4 ? got[3] : 255;
                ASSERT_EQ(alpha, want[3]) << name << " frame " << f << " pixel " << i;
                if (alpha != 0) {
                    ASSERT_TRUE(got[0] == want[2] && got[1] == want[1] && got[2] == want[0])
                        << name << " frame " << f << " pixel " << i;
                }
            }
        ++compared;
    }
    if (compared == 0)
        GTEST_SKIP() << "ImageMagick's convert is not installed";
}

TEST(GifAnimation, ScanStopsWhereTheFileDoes)
{
    GifBuilder builder = GifBuilder().header(2, 2, 0x81).colours(4);
    for (int i = 0; i < 3; ++i)
        builder.descriptor(0, 0, 2, 2).image_data({1, 1, 1, 1});
    const Bytes file = builder.trailer().bytes();
    EXPECT_EQ(scan_gif(file).images, 3);
    for (std::size_t cut = 0; cut < file.size(); ++cut) {
        const Bytes head(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_LE(scan_gif(head).images, 3);
    }
    // A frame out on the canvas's edge may show it.
    const Bytes offset = GifBuilder()
                             .header(2, 2, 0x81)
                             .colours(4)
                             .descriptor(0, 0, 2, 2)
                             .image_data({1, 1, 1, 1})
                             .descriptor(1, 1, 2, 2)
                             .image_data({1, 1, 1, 1})
                             .trailer()
                             .bytes();
    const GifScan scan = scan_gif(offset);
    EXPECT_TRUE(scan.may_be_transparent);
    EXPECT_FALSE(scan.loops.has_value());
}

// A frame of w × h: colour `shade` everywhere, a square of colour 200 at
// (x, y), transparent pixels (with alpha) where hole says.
TBitmap square_frame(int w, int h, int x, int y, int shade, bool alpha = false, int hole_x = -1)
{
    TBitmap frame;
    frame.allocate(alpha ? PixelFormat::bits32 : PixelFormat::bits24, w, h);
    frame.set_transparent(alpha);
    const int samples = alpha ? 4 : 3;
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            std::uint8_t* p = frame.row(row) + samples * col;
            const bool in = col >= x && col < x + 5 && row >= y && row < y + 5;
            p[0] = static_cast<std::uint8_t>(in ? 200 : shade);
            p[1] = static_cast<std::uint8_t>(in ? 30 : col / 8 * 20);
            p[2] = static_cast<std::uint8_t>(in ? 90 : row / 6 * 30);
            if (alpha)
                p[3] = col >= hole_x && col < hole_x + 6 && row < 6 ? 0 : 255;
        }
    return frame;
}

struct Written {
    Bytes file;
    std::vector<Frame> frames;  // read back
    ImageHeader header;
};

Written write_and_read(const std::vector<TBitmap>& frames, std::uint32_t plays, FrameDelay delay = {7, 100})
{
    AnimationStart start{frames.front().width(), frames.front().height(), plays,
                         static_cast<std::int64_t>(frames.size())};
    const auto encoder = GifCodec().encode_animation(start, GifCarried{5, 0}, {});
    for (const TBitmap& frame : frames)
        encoder->add_frame(frame, delay);
    ByteSink sink;
    encoder->finish(sink);
    Written written{Bytes(sink.bytes().begin(), sink.bytes().end()), {}, {}};
    const auto reader = GifCodec().open(written.file, {});
    written.header = reader->header();
    written.frames = read_frames(*reader);
    return written;
}

// Whether a frame read back shows the raster given: colours where it is
// opaque, and transparency where it is not.
void expect_shows(const Frame& got, const ImageHeader& header, const TBitmap& want, const std::string& what)
{
    const int samples = channels(header.layout);
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x) {
            const std::uint8_t* g = got.pixels.data() + static_cast<std::size_t>(samples) * (y * want.width() + x);
            const bool alpha = want.pixel_format() == PixelFormat::bits32;
            const std::uint8_t* w = want.row(y) + (alpha ? 4 : 3) * x;
            const bool opaque = !alpha || w[3] == 255;
            ASSERT_EQ(samples == 4 ? g[3] : 255, opaque ? 255 : 0) << what << " at " << x << "," << y;
            if (opaque) {
                ASSERT_TRUE(g[0] == w[0] && g[1] == w[1] && g[2] == w[2]) << what << " at " << x << "," << y;
            }
        }
}

TEST(GifAnimationWriter, FramesComeBackExactlyOnAPaletteOfTheirColours)
{
    // A square moving over a still background, a frame that changes
    // nothing, holes of transparency that open, close and move (so what is
    // shown must be taken away), and the background's colour changing.
    std::vector<TBitmap> frames;
    frames.push_back(square_frame(40, 30, 0, 0, 10));
    frames.push_back(square_frame(40, 30, 6, 3, 10));
    frames.push_back(square_frame(40, 30, 6, 3, 10));
    frames.push_back(square_frame(40, 30, 12, 20, 10, true, 30));
    frames.push_back(square_frame(40, 30, 12, 20, 10, true, 2));
    frames.push_back(square_frame(40, 30, 35, 25, 10, true));
    frames.push_back(square_frame(40, 30, 35, 25, 60));
    for (const std::uint32_t plays : {0u, 1u, 4u}) {
        const Written written = write_and_read(frames, plays);
        EXPECT_EQ(std::string(written.file.begin(), written.file.begin() + 6), "GIF89a");
        const bool has_loop = std::search(written.file.begin(), written.file.end(), std::begin("NETSCAPE2.0"),
                                          std::end("NETSCAPE2.0") - 1) != written.file.end();
        EXPECT_EQ(has_loop, plays != 1);
        EXPECT_EQ(written.file[11], 5);  // the source's background index
        ASSERT_TRUE(written.header.animation.has_value());
        EXPECT_EQ(written.header.animation->plays, plays);
        ASSERT_EQ(written.frames.size(), frames.size());
        for (std::size_t f = 0; f < frames.size(); ++f) {
            EXPECT_EQ(written.frames[f].delay, (FrameDelay{7, 100}));
            expect_shows(written.frames[f], written.header, frames[f], "frame " + std::to_string(f));
        }
        if (plays != 0)
            continue;
        // Only what changed is written: far less than seven whole frames.
        EXPECT_LT(written.file.size(), 2000u);
        // And a browser-like reader of its own agrees.
        const test::TempDir dir;
        test::write_file(dir.path() / "a.gif", written.file);
        const std::vector<std::uint8_t> theirs = coalesced(dir.path() / "a.gif");
        if (theirs.empty())
            continue;
        ASSERT_EQ(theirs.size(), frames.size() * 40 * 30 * 4);
        for (std::size_t f = 0; f < frames.size(); ++f)
            for (std::size_t i = 0; i < 40 * 30; ++i) {
                const std::uint8_t* t = theirs.data() + (f * 40 * 30 + i) * 4;
                const std::uint8_t* o = written.frames[f].pixels.data() + i * 4;
                ASSERT_EQ(t[3], o[3]) << "frame " << f << " pixel " << i;
                if (t[3] != 0) {
                    ASSERT_TRUE(t[0] == o[2] && t[1] == o[1] && t[2] == o[0]) << "frame " << f << " pixel " << i;
                }
            }
    }
}

// The peak signal-to-noise ratio of a frame read back against the 24-bit frame given.
double psnr(const Frame& got, const ImageHeader& header, const TBitmap& want)
{
    const int samples = channels(header.layout);
    double sum = 0;
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x)
            for (int c = 0; c < 3; ++c) {
                const double d = got.pixels[static_cast<std::size_t>(samples * (y * want.width() + x) + c)] -
                                 want.row(y)[3 * x + c];
                sum += d * d;
            }
    const double mse = sum / (3.0 * want.width() * want.height());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(GifAnimationWriter, ManyColoursAreDiffusedOverOnePalette)
{
    // A smooth picture of thousands of colours panning by two pixels a frame.
    const TBitmap wide = test::pattern_raster(120, 60);
    std::vector<TBitmap> frames;
    for (int f = 0; f < 8; ++f) {
        TBitmap frame;
        frame.allocate(PixelFormat::bits24, 80, 60);
        for (int y = 0; y < 60; ++y)
            std::memcpy(frame.row(y), wide.row(y) + 3 * 2 * f, 3 * 80);
        frames.push_back(std::move(frame));
    }
    frames.push_back(frames.back().clone());  // and a still frame at the end
    const Written written = write_and_read(frames, 0, {1, 1000});
    ASSERT_EQ(written.frames.size(), frames.size());
    EXPECT_EQ(written.frames[0].delay, (FrameDelay{0, 100}));  // a millisecond is no hundredth
    // Each frame about as close as the picture written alone, on a palette of its own.
    for (std::size_t f = 0; f < frames.size(); ++f) {
        ByteSink still;
        GifCodec().encode(frames[f], {}, {}, still);
        const auto reader = GifCodec().open(still.bytes(), {});
        test::CapturedRows rows(reader->header());
        reader->read(1, rows);
        const double alone = psnr({rows.pixels, {}}, reader->header(), frames[f]);
        EXPECT_GT(psnr(written.frames[f], written.header, frames[f]), alone - 1.5) << f << " alone " << alone;
        EXPECT_GT(psnr(written.frames[f], written.header, frames[f]), 34.0) << f;
    }
    // The still frame costs next to nothing.
    TGIFImage image;
    image.LoadFromBytes(written.file);
    ASSERT_EQ(image.frame_count(), frames.size());
    EXPECT_LE(image.frame(8).width() * image.frame(8).height(), 1);
    EXPECT_EQ(image.header().color_map().count(), 256);
}

TEST(GifAnimationWriter, FramesTheSharedPaletteServesBadlyGetTablesOfTheirOwn)
{
    // Four smooth pictures of thousands of colours each, far apart in the
    // colour cube, so that one palette for all serves each badly; the last
    // repeats the third, which needs no table.
    const auto picture = [](int family) {
        TBitmap frame;
        frame.allocate(PixelFormat::bits24, 160, 120);
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x) {
                std::uint8_t* p = frame.row(y) + 3 * x;
                const int a = x * 255 / 159, b = y * 255 / 119, c = (x + y) * 255 / 278;
                const int channels[4][3] = {{a, b, c}, {c, a, b}, {b, c, a}, {255 - a, 255 - b, c}};
                for (int k = 0; k < 3; ++k)
                    p[k] = static_cast<std::uint8_t>(channels[family][k]);
            }
        return frame;
    };
    std::vector<TBitmap> frames;
    for (int family = 0; family < 4; ++family)
        frames.push_back(picture(family));
    frames.push_back(frames.back().clone());
    const Written written = write_and_read(frames, 0);
    ASSERT_EQ(written.frames.size(), frames.size());
    TGIFImage image;
    image.LoadFromBytes(written.file);
    ASSERT_EQ(image.frame_count(), frames.size());
    // Each as close as the picture written alone, on a palette of its own.
    for (std::size_t f = 0; f < frames.size(); ++f) {
        EXPECT_EQ(image.frame(f).color_map().count() > 0, f < 4) << f;
        ByteSink still;
        GifCodec().encode(frames[f], {}, {}, still);
        const auto reader = GifCodec().open(still.bytes(), {});
        test::CapturedRows rows(reader->header());
        reader->read(1, rows);
        const double alone = psnr({rows.pixels, {}}, reader->header(), frames[f]);
        EXPECT_GT(psnr(written.frames[f], written.header, frames[f]), alone - 0.5) << f << " alone " << alone;
    }
}

}  // namespace
}  // namespace fv
