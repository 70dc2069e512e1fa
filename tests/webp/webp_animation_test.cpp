/*
 * Checks that animated WebP is read and written correctly through WebpCodec. The reading tests
 * open files built in memory, or one made by img2webp, and compare each delivered canvas and delay
 * with a second decode by test::webp_frames or with the source rasters. The writing tests pass the
 * frames of moving_square through encoded_animation and decode the result again, with bgra_of
 * bringing the sources to the same four bytes per pixel. Refusals are checked by the error code
 * they carry: a canvas over the limit, a file cut short, a frame of the wrong size.
 */
#include "messages/failures.h"
#include "png/png_io.h"
#include "support/external_tool.h"
#include "support/failure.h"
#include "support/read_frames.h"
#include "support/reader_rows.h"
#include "support/temp_dir.h"
#include "webp/webp_codec.h"
#include "webp/webp_errors.h"
#include "webp/webp_maker.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fv {
namespace {

using test::pattern_raster;

// The reader reads from the file until it is gone: a temporary would not do.
std::unique_ptr<ImageReader> open_webp(const std::vector<std::uint8_t>& file, const DecodeLimits& limits = {})
{
    return WebpCodec().open(file, limits);
}
// An rvalue vector prefers this overload, so a call such as open_webp(test::animated_webp(...))
// does not compile. Without it the temporary would bind to the const reference above and be gone
// before the first frame is read.
std::unique_ptr<ImageReader> open_webp(std::vector<std::uint8_t>&& file, const DecodeLimits& = {}) = delete;

// Canvases are packed rows of four bytes with alpha last. In a canvas 40 wide, pixel (8, 6) starts
// at byte (6 * 40 + 8) * 4 = 992 and its alpha is byte 995. The coordinates must lie inside the
// canvas.
std::uint8_t alpha_at(const std::vector<std::uint8_t>& canvas, int width, int x, int y)
{
    return canvas[(static_cast<std::size_t>(y) * width + x) * 4 + 3];
}

std::vector<std::uint8_t> pixel_at(const std::vector<std::uint8_t>& canvas, int width, int x, int y)
{
    const auto at = canvas.begin() + static_cast<std::ptrdiff_t>((static_cast<std::size_t>(y) * width + x) * 4);
    return {at, at + 4};
}

TEST(WebpAnimation, EveryFrameIsTheCanvasAsLibwebpComposesItWithItsDelay)
{
    // Offsets, blending over and replacing, disposal to the background, a
    // zero delay, lossless and lossy frames with and without alpha.
    const std::vector<std::uint8_t> file = test::webp_animation(
        40, 30,
        {{.still = test::webp_file(pattern_raster(40, 30), true), .duration = 70},
         {.still = test::webp_file(pattern_raster(16, 12, true), true), .x = 8, .y = 6, .duration = 0,
          .dispose_to_background = true},
         {.still = test::webp_file(pattern_raster(10, 10, true), false), .x = 20, .y = 14, .duration = 250,
          .blend = false},
         {.still = test::webp_file(pattern_raster(6, 4), false), .x = 2, .y = 2, .duration = 16777215}},
        3);
    const auto reader = open_webp(file);
    const ImageHeader& header = reader->header();
    ASSERT_TRUE(header.animation);
    EXPECT_EQ(header.animation->frame_count, 4);
    EXPECT_EQ(header.animation->plays, 3u);
    EXPECT_EQ(header.layout, RowLayout::bgra);
    // The any_cast throws if the header carries another type, so this also checks that the codec
    // put a WebpCarried there.
    EXPECT_FALSE(std::any_cast<WebpCarried>(header.carried).lossless);  // not every frame is
    // The canvas disposal leaves beside the one shown, and the largest
    // lossless frame with its cache rows.
    EXPECT_EQ(header.buffer_pixels, 40 * 30 + 40 * (30 + 16));

    const test::ReadFrames frames = test::read_frames(*reader);
    const test::WebpFrames expected = test::webp_frames(file);
    ASSERT_EQ(frames.pixels.size(), 4u);
    ASSERT_EQ(frames.delays.size(), 4u);  // and nothing delivered after the last
    EXPECT_EQ(frames.pixels, expected.pixels);
    // WebP stores a frame's duration as 24 bits of milliseconds, so 16777215 is the longest one
    // possible. It and the zero must both come through unchanged, as numerators over 1000.
    EXPECT_EQ(frames.delays, (std::vector<FrameDelay>{{70, 1000}, {0, 1000}, {250, 1000}, {16777215, 1000}}));
    // What the composition means: the second frame's transparent left
    // column shows the first beneath it; once disposed, its rectangle is
    // transparent where the third frame does not cover it.
    EXPECT_EQ(pixel_at(frames.pixels[1], 40, 8, 6), pixel_at(frames.pixels[0], 40, 8, 6));
    // The second frame covers x 8 to 23 and y 6 to 17, the third x 20 to 29 and y 14 to 23. Pixel
    // (8, 6) is therefore in the disposed area only.
    EXPECT_EQ(alpha_at(frames.pixels[2], 40, 8, 6), 0);
    // This corner pixel lies outside both smaller frames, so it still shows the opaque first
    // frame: disposal must clear the frame's rectangle, not the whole canvas.
    EXPECT_EQ(alpha_at(frames.pixels[2], 40, 30, 29), 255);
}

TEST(WebpAnimation, ALosslessAnimationSaysSoAndOneFrameIsAStillPicture)
{
    const std::vector<std::uint8_t> lossless = test::animated_webp(32, 24, {0xFF0000, 0x0000FF});
    const auto reader = open_webp(lossless);
    ASSERT_TRUE(reader->header().animation);
    EXPECT_EQ(reader->header().animation->frame_count, 2);
    EXPECT_TRUE(std::any_cast<WebpCarried>(reader->header().carried).lossless);

    // An animation container with a single 8 by 8 frame on a 20 by 20 canvas. It must be presented
    // as a still, so read_frame returns false at once and hands over no rows.
    const std::vector<std::uint8_t> one = test::animation_around(test::webp_file(pattern_raster(8, 8), true), 20, 20);
    const auto still = open_webp(one);
    EXPECT_FALSE(still->header().animation);
    test::CapturedRows rows(still->header());
    FrameDelay delay;
    EXPECT_FALSE(still->read_frame(rows, delay));
    EXPECT_EQ(rows.rows, 0);
}

TEST(WebpAnimation, ACanvasBeyondTheLimitIsRefusedBeforeAnyFrameAndACutOneFails)
{
    const std::vector<std::uint8_t> frame = test::webp_file(pattern_raster(16, 16), true);
    const std::vector<std::uint8_t> large =
        test::webp_animation(4000, 3000, {{.still = frame}, {.still = frame, .x = 100, .y = 100}});
    // The canvas has 4000 * 3000 = 12,000,000 pixels although its frames are only 16 by 16, so it
    // is the canvas that counts against the limit. The lambda does nothing but open, which shows
    // the refusal comes before any frame is read.
    EXPECT_EQ(test::failure_of([&] { open_webp(large, {.max_pixels = 10'000'000}); }),
              make_error_code(EngineFailure::picture_too_large));
    // A limit equal to the pixel count is still accepted.
    EXPECT_TRUE(open_webp(large, {.max_pixels = 12'000'000})->header().animation);

    const std::vector<std::uint8_t> animation = test::animated_webp(16, 16, {0xFF0000, 0x00FF00, 0x0000FF});
    const std::vector<std::uint8_t> cut(animation.begin(), animation.end() - 10);
    EXPECT_EQ(test::failure_of([&] {
                  const auto reader = open_webp(cut);
                  ASSERT_TRUE(reader->header().animation);
                  test::read_frames(*reader);
              }),
              make_error_code(WebpFailure::cut_off));
}

// Four frames with a square moving over a pattern (noisy, so that whole
// frames cost much more than what changes).
std::vector<TBitmap> moving_square(bool alpha, bool noisy = false)
{
    // Each square is 8 by 8 and moves 9 pixels right: x 6 to 13, then 15 to 22, up to 33 to 40 in
    // the last frame, inside the width of 48. As neighbouring squares never overlap, each new
    // frame must both restore the pattern under the old square and draw the new one.
    std::vector<TBitmap> frames;
    for (int i = 0; i < 4; ++i) {
        TBitmap frame = pattern_raster(48, 32, alpha);
        const int samples = alpha ? 4 : 3;
        // The seed is set anew for each frame so that all four get the same noise. Otherwise the
        // whole picture would change from frame to frame, not just the square.
        std::uint32_t noise = 12345;
        for (int y = 0; noisy && y < 32; ++y) {
            for (int x = 0; x < 48 * samples; ++x) {
                noise = noise * 1103515245 + 12345;
                // The top byte is taken because the low bits of such a generator repeat after
                // short periods.
                frame.row(y)[x] = static_cast<std::uint8_t>(noise >> 24);
            }
        }
        for (int y = 8; y < 16; ++y) {
            for (int x = 6 + 9 * i; x < 14 + 9 * i; ++x) {
                std::uint8_t* pixel = frame.row(y) + x * samples;
                pixel[0] = 20, pixel[1] = 200, pixel[2] = static_cast<std::uint8_t>(60 * i);
                // Alpha falls with the frame number, 255, 195, 135, 75, so the encoder also meets
                // squares that are partly transparent.
                if (alpha)
                    pixel[3] = static_cast<std::uint8_t>(255 - 60 * i);
            }
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

// One delay for each frame of moving_square, in different fractions of a second: 100/1000, 3/100,
// 0 and 1/1 must be written as 100, 30, 0 and 1000 milliseconds.
const std::vector<FrameDelay> square_delays{{100, 1000}, {3, 100}, {0, 1000}, {1, 1}};

// Needs at least one frame, whose size becomes the canvas size, and no more frames than
// square_delays has entries. All frames must be added before finish writes the file to the sink.
std::vector<std::uint8_t> encoded_animation(const std::vector<TBitmap>& frames, bool lossless, std::uint32_t plays,
                                            const EncodeOptions& options = {})
{
    const auto encoder = WebpCodec().encode_animation(
        {.width = frames[0].width(), .height = frames[0].height(), .plays = plays,
         .frame_count = static_cast<std::int64_t>(frames.size())},
        WebpCarried{lossless}, options);
    for (std::size_t i = 0; i < frames.size(); ++i)
        encoder->add_frame(frames[i], square_delays[i]);
    ByteSink sink;
    encoder->finish(sink);
    return sink.take();
}

// The raster's pixels as blue, green, red, alpha.
std::vector<std::uint8_t> bgra_of(const TBitmap& raster)
{
    std::vector<std::uint8_t> pixels = test::packed_pixels(raster);
    if (raster.transparent())
        return pixels;
    // An opaque raster packs to three bytes per pixel, hence the step of 3; each pixel gains an
    // alpha of 255 to match the decoded canvases.
    std::vector<std::uint8_t> bgra;
    for (std::size_t i = 0; i < pixels.size(); i += 3)
        bgra.insert(bgra.end(), {pixels[i], pixels[i + 1], pixels[i + 2], 255});
    return bgra;
}

// The kind of each frame's bitstream: 1 lossy, 2 lossless.
std::vector<int> frame_formats(const std::vector<std::uint8_t>& file)
{
    // WebPData only points at the bytes, so the file must outlive the demuxer.
    const WebPData data{file.data(), file.size()};
    WebPDemuxer* demuxer = WebPDemux(&data);
    std::vector<int> formats;
    WebPIterator frame;
    // Frames are numbered from 1. A file that cannot be demuxed yields an empty list.
    if (demuxer != nullptr && WebPDemuxGetFrame(demuxer, 1, &frame)) {
        do {
            WebPBitstreamFeatures features{};
            WebPGetFeatures(frame.fragment.bytes, frame.fragment.size, &features);
            formats.push_back(features.format);
        } while (WebPDemuxNextFrame(&frame));
        // The iterator must be released before its demuxer is deleted, and only needs it when
        // WebPDemuxGetFrame succeeded.
        WebPDemuxReleaseIterator(&frame);
    }
    WebPDemuxDelete(demuxer);
    return formats;
}

TEST(WebpAnimation, ALosslessSourceComesBackFrameByFrameByteForByte)
{
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "with alpha" : "opaque");
        const std::vector<TBitmap> frames = moving_square(alpha);
        const std::vector<std::uint8_t> file = encoded_animation(frames, true, 2);
        const test::WebpFrames decoded = test::webp_frames(file);
        ASSERT_EQ(decoded.pixels.size(), frames.size());
        for (std::size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(decoded.pixels[i], bgra_of(frames[i])) << "frame " << i;
        EXPECT_EQ(decoded.durations, (std::vector<int>{100, 30, 0, 1000}));
        EXPECT_EQ(decoded.loops, 2u);
        for (const int format : frame_formats(file))
            EXPECT_EQ(format, 2);
        // Only what changed is stored: much less than four whole frames.
        const std::vector<TBitmap> noisy = moving_square(alpha, true);
        // Noise hardly compresses, so four whole frames would cost about four times one still.
        // Staying under twice that size is possible only if the later frames store little beyond
        // the squares.
        EXPECT_LT(encoded_animation(noisy, true, 2).size(), 2 * test::webp_file(noisy[0], true).size());
        // Our own reader agrees and says the animation is lossless again.
        const auto reader = open_webp(file);
        EXPECT_TRUE(std::any_cast<WebpCarried>(reader->header().carried).lossless);
        EXPECT_EQ(test::read_frames(*reader).pixels, decoded.pixels);
    }
}

TEST(WebpAnimation, ALossySourceIsWrittenLossyAtTheQualityWithItsMetadata)
{
    EncodeOptions options;
    options.quality = 80;
    // Not a real profile: the bytes only have to arrive unchanged in the ICCP chunk.
    options.metadata.icc_profile = std::vector<std::uint8_t>(300, 7);
    options.metadata.xmp = "<x:xmpmeta>frames</x:xmpmeta>";
    const std::vector<TBitmap> frames = moving_square(true);
    const std::vector<std::uint8_t> file = encoded_animation(frames, false, 0, options);
    const test::WebpFrames decoded = test::webp_frames(file);
    ASSERT_EQ(decoded.pixels.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
        EXPECT_LT(test::mean_difference(decoded.pixels[i], bgra_of(frames[i])), 4.0) << "frame " << i;
    // A loop count of 0 means endless repetition in WebP, and must be kept as 0.
    EXPECT_EQ(decoded.loops, 0u);
    for (const int format : frame_formats(file))
        EXPECT_EQ(format, 1);
    EXPECT_EQ(test::webp_chunk(file, "ICCP"), options.metadata.icc_profile);
    EXPECT_EQ(open_webp(file)->header().metadata.xmp, options.metadata.xmp);
}

TEST(WebpAnimation, AFrameOfAnotherSizeIsRefused)
{
    const auto encoder = WebpCodec().encode_animation({.width = 10, .height = 10}, {}, {});
    try {
        encoder->add_frame(pattern_raster(10, 11), {100, 1000});
        // Reached only if add_frame did not throw. ADD_FAILURE records the failure without
        // throwing, so the handler below is not involved.
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.cause(), make_error_code(WebpFailure::cannot_encode));
    }
}

// img2webp's animation, its frames drawn from PNG files of ours.
TEST(WebpAnimation, AnAnimationOfImg2webpIsReadFrameByFrame)
{
    if (!test::have_tool("img2webp"))
        GTEST_SKIP() << "img2webp (package webp) is not installed";
    test::TempDir dir;
    const std::vector<TBitmap> frames = moving_square(false);
    std::string command = "img2webp -loop 5 -lossless";
    const int durations[] = {60, 90, 20, 500};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::string name = dir.file("frame" + std::to_string(i) + ".png");
        test::write_file(name, WritePngToBytes(frames[i]));
        // img2webp applies -d to the images after it, so each duration must stand before its file
        // name. The quotes keep a path with spaces in one piece.
        command += " -d " + std::to_string(durations[i]) + " '" + name + "'";
    }
    command += " -o '" + dir.file("made.webp") + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<std::uint8_t> file = test::read_file(dir.file("made.webp"));
    const auto reader = open_webp(file);
    ASSERT_TRUE(reader->header().animation);
    EXPECT_EQ(reader->header().animation->plays, 5u);
    const test::ReadFrames read = test::read_frames(*reader);
    ASSERT_EQ(read.pixels.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // These frames have no alpha and were encoded lossless, so the canvases must match
        // exactly, with 255 filled in as alpha by bgra_of.
        EXPECT_EQ(read.pixels[i], bgra_of(frames[i])) << "frame " << i;
        EXPECT_EQ(read.delays[i], (FrameDelay{static_cast<std::uint32_t>(durations[i]), 1000}));
    }
}

}  // namespace
}  // namespace fv
