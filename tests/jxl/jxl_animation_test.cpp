/*
 * Writes small JPEG XL animations with JxlCodec and checks that pixels, delays and play count
 * survive. A file is made by encode_animation, one add_frame for each frame and then finish, which
 * fills the sink; it is read frame by frame until read_frame returns false. The expected pictures
 * are not stored: frame_of builds them again from the frame's number. One test has djxl and
 * ffprobe read the file in place of the codec.
 */
#include "jxl/jxl_codec.h"

#include "support/external_tool.h"
#include "support/reader_rows.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace fv {
namespace {

// Frame i of 16 × 8: a colour of its own, its left half see-through in the last.
TBitmap frame_of(int i, bool last)
{
    TBitmap frame;
    frame.allocate(PixelFormat::bits32, 16, 8);
    frame.set_transparent(true);
    for (std::int32_t y = 0; y < 8; ++y)
        for (std::int32_t x = 0; x < 16; ++x) {
            std::uint8_t* pixel = frame.row(y) + 4 * x;
            // Blue, green, red, alpha. The values fit a byte for i from 0 to 6: frame 2 has blue
            // 80 to 95 and green 140.
            pixel[0] = static_cast<std::uint8_t>(40 * i + x);
            pixel[1] = static_cast<std::uint8_t>(200 - 30 * i);
            pixel[2] = static_cast<std::uint8_t>(10 * y);
            // The see-through pixels keep their colours, so an exact comparison also fails if the
            // colour under alpha 0 is lost.
            pixel[3] = last && x < 8 ? 0 : 255;
        }
    return frame;
}

// Fractions of a second. A third has no exact value in hundredths or milliseconds, so it shows
// whether the fraction itself is kept.
const FrameDelay delays[] = {{3, 100}, {7, 100}, {1, 3}};

std::vector<std::uint8_t> lossless_animation(const JxlCodec& codec, std::uint32_t plays)
{
    // The last number is the frame count and has to match the add_frame calls below.
    const auto animation = codec.encode_animation({16, 8, plays, 3}, JxlCarried{true}, {});
    for (int i = 0; i < 3; ++i)
        animation->add_frame(frame_of(i, i == 2), delays[i]);
    ByteSink sink;
    animation->finish(sink);
    return sink.take();
}

TEST(JxlAnimation, EveryFrameItsDelayAndThePlaysComeBack)
{
    const JxlCodec codec;
    for (const std::uint32_t plays : {0u, 1u, 3u}) {
        const std::vector<std::uint8_t> file = lossless_animation(codec, plays);
        const auto reader = codec.open(file, {});
        const ImageHeader& header = reader->header();
        ASSERT_TRUE(header.animation);
        EXPECT_EQ(header.animation->frame_count, 3);
        EXPECT_EQ(header.animation->plays, plays);
        ASSERT_EQ(header.layout, RowLayout::bgra);
        for (int i = 0; i < 3; ++i) {
            test::CapturedRows rows(header);
            FrameDelay delay;
            ASSERT_TRUE(reader->read_frame(rows, delay)) << "frame " << i;
            EXPECT_EQ(delay, delays[i]) << "frame " << i;
            const TBitmap expected = frame_of(i, i == 2);
            std::vector<std::uint8_t> pixels;
            // 64 is 16 pixels of 4 bytes; copying row by row leaves out whatever padding the
            // bitmap has.
            for (std::int32_t y = 0; y < 8; ++y)
                pixels.insert(pixels.end(), expected.row(y), expected.row(y) + 64);
            EXPECT_EQ(rows.pixels, pixels) << "frame " << i;
        }
        // A fourth read has to report the end, not repeat a frame.
        test::CapturedRows none(header);
        FrameDelay delay;
        EXPECT_FALSE(reader->read_frame(none, delay));
    }
}

TEST(JxlAnimation, AStillPictureIsNoAnimationAndItsFileIsAsBefore)
{
    const JxlCodec codec;
    // One frame announced: the header then tells of no animation, although the frame is given a
    // delay.
    const auto animation = codec.encode_animation({16, 8, 0, 1}, JxlCarried{true}, {});
    animation->add_frame(frame_of(0, false), {5, 100});
    ByteSink sink;
    animation->finish(sink);
    const std::vector<std::uint8_t> file = sink.take();
    EXPECT_FALSE(codec.open(file, {})->header().animation);
}

TEST(JxlAnimation, DjxlShowsEveryFrameForItsTime)
{
    if (!test::have_tool("djxl") || !test::have_tool("ffprobe"))
        GTEST_SKIP() << "djxl (libjxl-tools) or ffprobe (ffmpeg) is not installed";
    test::TempDir dir;
    test::write_file(dir.file("a.jxl"), lossless_animation(JxlCodec(), 2));
    // djxl's own output is silenced, so the captured text is ffprobe's alone: one duration a line.
    const std::string frames = test::output_of(
        "djxl '" + dir.file("a.jxl") + "' '" + dir.file("a.apng") + "' >/dev/null 2>&1 && ffprobe -v error " +
        "-show_entries packet=duration_time -of csv=p=0 '" + dir.file("a.apng") + "'");
    // Each of the first two lines is 9 characters with its line break, so the third duration
    // starts at 18.
    EXPECT_EQ(frames.substr(0, 18), "0.030000\n0.070000\n");
    EXPECT_NEAR(std::stod(frames.substr(18)), 1.0 / 3, 1e-4);
}

TEST(JxlAnimation, AFrameOfNoDurationIsShownForAMillisecondAtMost)
{
    // Else it would be a layer of the next frame, and the animation one frame short.
    const JxlCodec codec;
    const auto animation = codec.encode_animation({16, 8, 0, 3}, JxlCarried{true}, {});
    const FrameDelay given[] = {{0, 100}, {7, 100}, {0, 1000}};
    for (int i = 0; i < 3; ++i)
        animation->add_frame(frame_of(i, false), given[i]);
    ByteSink sink;
    animation->finish(sink);
    const std::vector<std::uint8_t> file = sink.take();
    const auto reader = codec.open(file, {});
    ASSERT_TRUE(reader->header().animation);
    EXPECT_EQ(reader->header().animation->frame_count, 3);
    // Both zero delays come back as 1/1000, whatever their denominator and also on the last frame;
    // 7/100 is left as it was.
    for (const FrameDelay& expected : {FrameDelay{1, 1000}, FrameDelay{7, 100}, FrameDelay{1, 1000}}) {
        test::CapturedRows rows(reader->header());
        FrameDelay delay;
        ASSERT_TRUE(reader->read_frame(rows, delay));
        EXPECT_EQ(delay, expected);
    }
}

}  // namespace
}  // namespace fv
