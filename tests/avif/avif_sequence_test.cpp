/*
 * Checks AVIF animations in both directions: a sequence made by avifenc is read through AvifCodec,
 * and sequences made by encode_animation are read back and, where the tool is installed, handed to
 * avifdec. The tests share three frames of one colour each, so frames_of can boil a decoded frame
 * down to its delay and first pixel. Encoding takes the frames in order through add_frame, then
 * finish fills the sink. What needs an external tool is skipped without it, while the checks with
 * the codec's own reader still run.
 */
#include "avif/avif_codec.h"
#include "png/png_codec.h"

#include "support/external_tool.h"
#include "support/read_frames.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace fv {
namespace {

// 24 × 16 of one colour, blue first.
TBitmap plain(std::uint8_t blue, std::uint8_t green, std::uint8_t red)
{
    TBitmap frame;
    frame.allocate(PixelFormat::bits24, 24, 16);
    for (std::int32_t y = 0; y < 16; ++y)
        for (std::int32_t x = 0; x < 24; ++x) {
            // Three bytes to a pixel at 24 bits, so pixel x starts 3 * x bytes into its row.
            std::uint8_t* pixel = frame.row(y) + 3 * x;
            pixel[0] = blue;
            pixel[1] = green;
            pixel[2] = red;
        }
    return frame;
}

// Red, green and blue as a viewer sees them, since the arguments run blue first. They are far
// apart, so a repeated or swapped frame cannot pass for the right one.
const TBitmap colours[] = {plain(0, 0, 255), plain(0, 200, 0), plain(255, 0, 0)};

// Each frame's delay and its first pixel as the reader gives it.
struct Frame {
    FrameDelay delay;
    std::uint8_t blue, green, red;
};

// Pairs the two parallel lists that read_frames returns: delays[i] belongs to pixels[i], whose
// bytes 0, 1 and 2 are the first pixel's blue, green and red.
std::vector<Frame> frames_of(ImageReader& reader)
{
    const test::ReadFrames read = test::read_frames(reader);
    std::vector<Frame> frames;
    for (std::size_t i = 0; i < read.pixels.size(); ++i)
        frames.push_back({read.delays[i], read.pixels[i][0], read.pixels[i][1], read.pixels[i][2]});
    return frames;
}

void expect_colours(const std::vector<Frame>& frames)
{
    // The count is settled before the loop indexes up to frame 2.
    ASSERT_EQ(frames.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const ColourEntry expected = colours[i].pixel(0, 0);
        // Lossy coding may move a channel a little, so 6 either way is allowed: a green of 200 may
        // come back as 194 to 206.
        EXPECT_NEAR(frames[i].blue, expected.blue, 6) << "frame " << i;
        EXPECT_NEAR(frames[i].green, expected.green, 6) << "frame " << i;
        EXPECT_NEAR(frames[i].red, expected.red, 6) << "frame " << i;
    }
}

TEST(AvifSequence, ASequenceOfAvifencIsReadFrameByFrameWithItsDurations)
{
    if (!test::have_tool("avifenc"))
        GTEST_SKIP() << "avifenc (libavif-bin) is not installed";
    test::TempDir dir;
    const PngCodec png;
    for (int i = 0; i < 3; ++i) {
        ByteSink sink;
        png.encode(colours[i], {}, {}, sink);
        std::string name = std::to_string(i);
        name.insert(0, 1, 'f').append(".png");
        test::write_file(dir.path() / name, sink.bytes());
    }
    std::string command = "cd '";
    // With a timescale of 100, a duration of 5 is 5/100 of a second. Each --duration stands before
    // the picture it applies to, and && makes a failed cd show in the exit status too.
    command.append(dir.folder()).append("' && avifenc -s 10 --timescale 100 --duration 5 f0.png "
                                        "--duration 7 f1.png --duration 1 f2.png seq.avif >/dev/null 2>&1");
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<std::uint8_t> file = test::read_file(dir.file("seq.avif"));
    const AvifCodec codec;
    const auto reader = codec.open(file, {});
    ASSERT_TRUE(reader->header().animation);
    EXPECT_EQ(reader->header().animation->frame_count, 3);
    // libheif alone reads its still picture, and says that frames go unread.
    const auto still = HeifCodec(HeifCompression::av1).open(file, {});
    EXPECT_FALSE(still->header().animation);
    EXPECT_TRUE(still->header().frames_unread);
    const std::vector<Frame> frames = frames_of(*reader);
    expect_colours(frames);
    EXPECT_EQ(frames[0].delay, (FrameDelay{5, 100}));
    EXPECT_EQ(frames[1].delay, (FrameDelay{7, 100}));
    EXPECT_EQ(frames[2].delay, (FrameDelay{1, 100}));
}

TEST(AvifSequence, OurSequenceKeepsEveryFrameAndDelayForOurReaderAndAvifdec)
{
    const AvifCodec codec;
    EncodeOptions options;
    const auto animation = codec.encode_animation({24, 16, 0, 3}, {}, options);
    // The denominators 10, 3 and 1000 have 3000 as their least common multiple. In ticks of 1/3000
    // second the delays are 300, 1000 and 120, whole numbers all, which is what avifdec is asked
    // to show below.
    const FrameDelay delays[] = {{1, 10}, {1, 3}, {40, 1000}};
    for (int i = 0; i < 3; ++i)
        animation->add_frame(colours[i], delays[i]);
    ByteSink sink;
    animation->finish(sink);
    const std::vector<std::uint8_t> file = sink.take();

    const auto reader = codec.open(file, {});
    ASSERT_TRUE(reader->header().animation);
    const std::vector<Frame> frames = frames_of(*reader);
    expect_colours(frames);
    for (std::size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i].delay, delays[i]) << "frame " << i;

    // Placed after the checks with our own reader, so those run on a machine without the tool as
    // well.
    if (!test::have_tool("avifdec"))
        GTEST_SKIP() << "avifdec (libavif-bin) is not installed";
    test::TempDir dir;
    test::write_file(dir.file("a.avif"), file);
    const std::string info = test::output_of("avifdec --info '" + dir.file("a.avif") + "'");
    // Ticks that time every delay exactly: thirds and thousandths of a second.
    EXPECT_NE(info.find("3000 timescales per second"), std::string::npos) << info;
    EXPECT_NE(info.find("[duration 0.10 (300 timescales)]"), std::string::npos) << info;
    EXPECT_NE(info.find("[duration 0.33 (1000 timescales)]"), std::string::npos) << info;
    EXPECT_NE(info.find("[duration 0.04 (120 timescales)]"), std::string::npos) << info;
}

TEST(AvifSequence, ItsPlaysAreKeptInAnEditListThatAvifdecReadsPast)
{
    const AvifCodec codec;
    // 70000 does not fit in 16 bits: a count cut to that width would come back as 70000 - 65536 =
    // 4464.
    for (const std::uint32_t plays : {0u, 1u, 3u, 70000u}) {
        SCOPED_TRACE(plays);
        const auto animation = codec.encode_animation({24, 16, plays, 2}, {}, {});
        animation->add_frame(colours[0], {1, 10});
        animation->add_frame(colours[2], {1, 3});
        ByteSink sink;
        animation->finish(sink);
        const std::vector<std::uint8_t> file = sink.take();
        const auto reader = codec.open(file, {});
        ASSERT_TRUE(reader->header().animation);
        EXPECT_EQ(reader->header().animation->plays, plays);
        // The boxes after the edit list moved; what points at them moved with them.
        EXPECT_EQ(frames_of(*reader).size(), 2u);
        if (test::have_tool("avifdec")) {
            test::TempDir dir;
            test::write_file(dir.file("a.avif"), file);
            // avifdec numbers frames from 0, so [1] is the second and last frame: it got through
            // the whole sequence.
            EXPECT_NE(test::output_of("avifdec --info '" + dir.file("a.avif") + "'").find("Decoded frame [1]"),
                      std::string::npos);
        }
    }
}

TEST(AvifSequence, AFrameOfNoDurationIsShownForAMillisecondAtMost)
{
    // libavif gives it one tick, which is then a millisecond at most.
    const AvifCodec codec;
    const auto animation = codec.encode_animation({24, 16, 0, 2}, {}, {});
    animation->add_frame(colours[0], {0, 100});
    animation->add_frame(colours[1], {7, 100});
    ByteSink sink;
    animation->finish(sink);
    const std::vector<std::uint8_t> file = sink.take();
    const auto reader = codec.open(file, {});
    const std::vector<Frame> frames = frames_of(*reader);
    ASSERT_EQ(frames.size(), 2u);
    // Both delays were given in hundredths, yet one tick must not be a hundredth: that would show
    // the frame for 10 milliseconds instead of 1.
    EXPECT_EQ(frames[0].delay, (FrameDelay{1, 1000}));
    EXPECT_EQ(frames[1].delay, (FrameDelay{7, 100}));
}

TEST(AvifSequence, AStillAvifIsReadAsBeforeAndIsNoAnimation)
{
    const AvifCodec codec;
    ByteSink sink;
    codec.encode(colours[1], {}, {}, sink);
    const auto reader = codec.open(sink.bytes(), {});
    EXPECT_FALSE(reader->header().animation);
    // This tells a true still from a sequence of which only the still picture is read, where the
    // first test expects frames_unread to be set.
    EXPECT_FALSE(reader->header().frames_unread);
    EXPECT_EQ(reader->header().width, 24);
}

}  // namespace
}  // namespace fv
