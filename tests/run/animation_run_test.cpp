// Animations through the run in each of the five formats that hold them,
// and from each into each other: every frame, its delay and the plays kept.
#include "formats/format_table.h"
#include "run/resize_run.h"

#include "support/read_frames.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace fv {
namespace {

const char* const formats[] = {"gif", "webp", "png", "jxl", "avif"};

const FormatRow& row_of(const char* name) { return format_table()[*format_named(format_table(), name)]; }

// Frame i of 32 × 16: a colour of its own, with a bar that moves.
TBitmap frame_of(int i)
{
    TBitmap frame;
    frame.allocate(PixelFormat::bits24, 32, 16);
    for (std::int32_t y = 0; y < 16; ++y)
        for (std::int32_t x = 0; x < 32; ++x) {
            std::uint8_t* pixel = frame.row(y) + 3 * x;
            const bool bar = x / 8 == i;
            pixel[0] = bar ? 255 : static_cast<std::uint8_t>(60 * i);
            pixel[1] = bar ? 255 : 40;
            pixel[2] = bar ? 255 : static_cast<std::uint8_t>(200 - 60 * i);
        }
    return frame;
}

// Delays every format keeps exactly: tenths, a twentieth and a second.
const FrameDelay delays[] = {{1, 10}, {5, 100}, {1, 1}};

std::vector<std::uint8_t> animation_in(const char* format)
{
    const auto codec = row_of(format).create({});
    const auto animation = codec->encode_animation({32, 16, 3, 3}, {}, {});
    for (int i = 0; i < 3; ++i)
        animation->add_frame(frame_of(i), delays[i]);
    ByteSink sink;
    animation->finish(sink);
    return sink.take();
}

struct Frames {
    std::int32_t width = 0, height = 0;
    std::uint32_t plays = 0;
    std::vector<FrameDelay> delays;
    std::vector<std::uint8_t> bar_red;  // of each frame, at the bar's place in the first
};

Frames frames_of(const std::filesystem::path& file, const char* format)
{
    const std::vector<std::uint8_t> bytes = test::read_file(file);
    const auto codec = row_of(format).create({});
    const auto reader = codec->open(bytes, {});
    const ImageHeader& header = reader->header();
    const test::ReadFrames read = test::read_frames(*reader);
    Frames frames{header.width, header.height, header.animation ? header.animation->plays : 1, read.delays, {}};
    // Blue first; the bar of the first frame covers its left quarter.
    for (const std::vector<std::uint8_t>& pixels : read.pixels)
        frames.bar_red.push_back(pixels[static_cast<std::size_t>(2 + channels(header.layout) * 4 * header.width)]);
    return frames;
}

TEST(AnimationRun, EveryFormatKeepsEveryFrameDelayAndThePlaysOfEveryOther)
{
    for (const char* from : formats) {
        test::TempDir dir;
        test::write_file(dir.path() / (std::string("a.") + from), animation_in(from));
        for (const char* to : formats) {
            SCOPED_TRACE(std::string(from) + " to " + to);
            RunSettings settings;
            settings.source_folder = dir.folder();
            settings.result_format = to;
            settings.name_text = std::string("to-") + to;
            ResizeRun run(format_table());
            ASSERT_EQ(run.start(settings), RunOutcome::completed);
            const Frames result = frames_of(dir.path() / settings.name_text / (std::string("a.") + to), to);
            EXPECT_EQ(result.width, 16);
            EXPECT_EQ(result.height, 8);
            EXPECT_EQ(result.plays, 3u);
            ASSERT_EQ(result.delays.size(), 3u);
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(result.delays[i], delays[i]) << "frame " << i;
            }
            // The bar is where each frame has it, after the lossy formats too.
            EXPECT_GT(result.bar_red[0], 200);
            EXPECT_LT(result.bar_red[1], 200);
        }
    }
}

TEST(AnimationRun, AStillFormatGetsTheFirstFrameAndTheRunSaysSo)
{
    test::TempDir dir;
    test::write_file(dir.path() / "a.gif", animation_in("gif"));
    struct Remarks : RunObserver {
        std::vector<FileRemark> seen;
        void file_remarked(std::size_t, std::size_t, const FileRemark& remark) override { seen.push_back(remark); }
    } observer;
    RunSettings settings;
    settings.source_folder = dir.folder();
    settings.result_format = "jpg";
    ResizeRun run(format_table());
    ASSERT_EQ(run.start(settings, &observer), RunOutcome::completed);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "Neu/a.jpg"));
    EXPECT_EQ(observer.seen, (std::vector<FileRemark>{{dir.file("a.gif"), Remark::one_frame}}));
}

}  // namespace
}  // namespace fv
