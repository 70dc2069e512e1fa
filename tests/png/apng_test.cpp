/*
 * Tests reading and writing of animated PNG through PngCodec, working wholly in memory except
 * where an outside tool needs files. The reading tests build files chunk by chunk with apng_file,
 * open them with open_png and compare the composed canvases with pixels worked out by hand and,
 * where ffmpeg is installed, with its own decoding. Broken files are made by patching bytes of a
 * good one, so each failure can be tied to one change. The writing tests encode bitmaps, read the
 * result back through the same reader and look into the chunks to see how much of each frame was
 * stored. Pixels are blue first once read or held in a bitmap, but red first in the pictures given
 * to the PNG maker.
 */
#include "messages/failures.h"
#include "png/apng_maker.h"
#include "png/apng_writer.h"
#include "png/png_codec.h"
#include "png/png_errors.h"
#include "support/external_tool.h"
#include "support/failure.h"
#include "support/read_frames.h"
#include "support/reader_rows.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fv {
namespace {

using test::ApngFrameSpec;
using test::flat_picture;
using test::PngPicture;

// The reader reads from the file until it is gone: a temporary would not do.
std::unique_ptr<ImageReader> open_png(const std::vector<std::uint8_t>& file, const DecodeLimits& limits = {})
{
    // The codec object is a temporary that is gone on return, while the reader lives on; only the
    // file's bytes have to be kept by the caller.
    return PngCodec().open(file, limits);
}
// A temporary vector prefers this overload, so passing the result of apng_file straight in fails
// to compile instead of leaving the reader with freed bytes. The default argument is needed for
// that to hold for calls without limits too.
std::unique_ptr<ImageReader> open_png(std::vector<std::uint8_t>&& file, const DecodeLimits& = {}) = delete;

using Bgra = std::array<std::uint8_t, 4>;

Bgra at(const std::vector<std::uint8_t>& canvas, std::uint32_t width, std::uint32_t x, std::uint32_t y)
{
    // Holds for rows of four samples without padding only, and width is the canvas's, not the
    // frame's. On a canvas 8 wide, pixel (3, 2) starts at (2 * 8 + 3) * 4 = 76.
    const std::size_t i = (std::size_t{y} * width + x) * 4;
    return {canvas[i], canvas[i + 1], canvas[i + 2], canvas[i + 3]};
}

// Rows with or without alpha as blue, green, red, alpha, every fully
// transparent pixel alike, as a viewer shows them.
std::vector<std::uint8_t> shown(const std::vector<std::uint8_t>& pixels, bool alpha)
{
    // Two decoders may keep different colours under an alpha of 0, which would make equal pictures
    // compare unequal; such pixels all become four zeros here. Rows without alpha gain 255, so
    // both layouts can be compared with each other.
    std::vector<std::uint8_t> bgra;
    const std::size_t samples = alpha ? 4 : 3;
    // The bound is on the whole pixel, so leftover bytes at the end that do not fill one are
    // dropped rather than read past.
    for (std::size_t i = 0; i + samples <= pixels.size(); i += samples) {
        const std::uint8_t a = alpha ? pixels[i + 3] : 255;
        if (a == 0)
            bgra.insert(bgra.end(), {0, 0, 0, 0});
        else
            bgra.insert(bgra.end(), {pixels[i], pixels[i + 1], pixels[i + 2], a});
    }
    return bgra;
}

bool have_ffmpeg() { return test::have_tool("ffmpeg"); }

// Every frame as ffmpeg's APNG decoder composes it, read back through our
// still reader: blue, green, red, alpha.
std::vector<std::vector<std::uint8_t>> ffmpeg_frames(const std::vector<std::uint8_t>& file)
{
    test::TempDir dir;
    test::write_file(dir.file("in.png"), file);
    // With -vsync 0 ffmpeg writes each decoded frame once, neither repeating nor dropping any to
    // suit the delays, so the numbered files match the animation's frames one to one.
    const std::string command = "ffmpeg -loglevel error -f apng -i '" + dir.file("in.png") +
                                "' -vsync 0 -pix_fmt rgba -f image2 '" + dir.file("f%03d.png") + "'";
    // A failed run gives an empty list. Callers therefore assert the number of frames before they
    // index into it, and the failure shows there.
    if (std::system(command.c_str()) != 0)
        return {};
    std::vector<std::vector<std::uint8_t>> frames;
    // ffmpeg numbers its files from 1, and the first number without a file ends the list.
    for (int i = 1;; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%03d.png", i);
        if (!std::filesystem::exists(dir.file(name)))
            return frames;
        // The bytes need a name of their own: the reader in the next line reads from them until
        // the end of the loop's pass.
        const std::vector<std::uint8_t> frame = test::read_file(dir.file(name));
        const auto reader = open_png(frame);
        frames.push_back(shown(test::read_all(*reader).pixels, reader->header().layout == RowLayout::bgra));
    }
}

// Every disposal and blend, frames at offsets, and the delays' units.
std::vector<ApngFrameSpec> disposal_frames(bool interlaced = false)
{
    // Colour under an alpha of 0 tells a source blend, which copies all four samples, from an over
    // blend, which would leave the canvas as it was.
    PngPicture clear = flat_picture(2, 2, {30, 20, 10, 0});
    std::vector<ApngFrameSpec> frames{
        {.picture = flat_picture(8, 6, {0, 0, 255, 255}), .delay_numerator = 1, .delay_denominator = 10},
        {.picture = flat_picture(4, 3, {255, 0, 0, 128}), .x = 2, .y = 1, .delay_numerator = 0,
         .delay_denominator = 0, .dispose = 2, .blend = 1},
        {.picture = flat_picture(2, 2, {0, 255, 0, 255}), .delay_numerator = 65535, .delay_denominator = 1000,
         .dispose = 1},
        {.picture = clear, .x = 6, .y = 4, .delay_numerator = 3, .delay_denominator = 0},
    };
    // Interlacing changes only how the rows are stored, so both variants must give the same
    // canvases.
    for (ApngFrameSpec& frame : frames)
        frame.picture.interlace = interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE;
    return frames;
}

// Pixels are checked at points chosen from disposal_frames: (3, 2) lies inside the red rectangle,
// which spans columns 2 to 5 and rows 1 to 3, and (1, 2) just left of it.
void check_disposals(bool interlaced)
{
    SCOPED_TRACE(interlaced ? "interlaced" : "not interlaced");
    const std::vector<std::uint8_t> file = test::apng_file(disposal_frames(interlaced), 7);
    const auto reader = open_png(file);
    const ImageHeader& header = reader->header();
    ASSERT_TRUE(header.animation);
    EXPECT_EQ(header.animation->frame_count, 4);
    EXPECT_EQ(header.animation->plays, 7u);
    EXPECT_EQ(header.layout, RowLayout::bgra);
    const test::ReadFrames frames = test::read_frames(*reader);
    ASSERT_EQ(frames.pixels.size(), 4u);
    ASSERT_EQ(frames.delays.size(), 4u);
    // A delay denominator of 0 counts as 100, so 0/0 is read as 0/100 and 3/0 as 3/100. The
    // greatest numerator, 65535, must come through unsigned.
    EXPECT_EQ(frames.delays, (std::vector<FrameDelay>{{1, 10}, {0, 100}, {65535, 1000}, {3, 100}}));

    const Bgra blue{255, 0, 0, 255}, green{0, 255, 0, 255}, none{0, 0, 0, 0};
    EXPECT_EQ(at(frames.pixels[0], 8, 3, 2), blue);
    // Half-transparent red over blue.
    EXPECT_EQ(at(frames.pixels[1], 8, 3, 2), (Bgra{127, 0, 128, 255}));
    EXPECT_EQ(at(frames.pixels[1], 8, 1, 2), blue);
    // The red frame's rectangle as it was before it; green in place.
    EXPECT_EQ(at(frames.pixels[2], 8, 3, 2), blue);
    EXPECT_EQ(at(frames.pixels[2], 8, 0, 0), green);
    // Green cleared to transparency; the last frame's transparent pixels
    // replace what was there, colour and all.
    EXPECT_EQ(at(frames.pixels[3], 8, 0, 0), none);
    EXPECT_EQ(at(frames.pixels[3], 8, 6, 4), (Bgra{10, 20, 30, 0}));
    EXPECT_EQ(at(frames.pixels[3], 8, 3, 2), blue);

    if (!have_ffmpeg())
        return;
    const auto independent = ffmpeg_frames(file);
    ASSERT_EQ(independent.size(), frames.pixels.size());
    // The fourth frame's pixels keep their colour at alpha 0, as checked above; shown() blanks
    // them, since ffmpeg's output is compared only by what is visible.
    for (std::size_t i = 0; i < independent.size(); ++i)
        EXPECT_EQ(shown(frames.pixels[i], true), independent[i]) << "frame " << i;
}

TEST(ApngRead, EveryDisposalAndBlendComposesTheCanvasAsABrowserShowsIt)
{
    // An ASSERT that fails leaves only check_disposals, so the interlaced run still takes place
    // after a failure in the first.
    check_disposals(false);
    check_disposals(true);
}

TEST(ApngRead, AHiddenImageStaysOutOfTheAnimationAndAnOpaqueOneComesWithoutAlpha)
{
    // The image of IDAT is what read() shows; the frames are the animation's.
    const std::vector<std::uint8_t> hidden = test::apng_file(
        {{.picture = flat_picture(4, 4, {0, 255, 0})}, {.picture = flat_picture(2, 2, {0, 0, 255}), .x = 6, .y = 6}},
        0, flat_picture(10, 8, {255, 0, 0}));
    // The reader is kept for the frames alone; each still reading below opens the file anew, so
    // neither depends on how far the other has read.
    const auto reader = open_png(hidden);
    ASSERT_TRUE(reader->header().animation);
    EXPECT_EQ(reader->header().animation->frame_count, 2);
    // The first frame leaves the canvas transparent around it.
    EXPECT_EQ(reader->header().layout, RowLayout::bgra);
    // Fails if the still image comes with colour under a fully transparent pixel, since shown()
    // would blank it.
    EXPECT_EQ(test::read_all(*open_png(hidden)).pixels, shown(test::read_all(*open_png(hidden)).pixels, true));
    // The hidden image is red over all of 10 by 8, so its last pixel is red, while the animation's
    // first frame is green and covers only 4 by 4.
    EXPECT_EQ(at(test::read_all(*open_png(hidden)).pixels, 10, 9, 7), (Bgra{0, 0, 255, 255}));
    const test::ReadFrames frames = test::read_frames(*reader);
    ASSERT_EQ(frames.pixels.size(), 2u);
    EXPECT_EQ(at(frames.pixels[0], 10, 0, 0), (Bgra{0, 255, 0, 255}));
    EXPECT_EQ(at(frames.pixels[0], 10, 9, 7), (Bgra{0, 0, 0, 0}));
    // The second frame is 2 by 2 at (6, 6), so (7, 7) is its last pixel: blue, written blue first.
    EXPECT_EQ(at(frames.pixels[1], 10, 7, 7), (Bgra{255, 0, 0, 255}));

    // Opaque frames over a first one that covers the canvas: no alpha.
    const std::vector<std::uint8_t> opaque = test::apng_file(
        {{.picture = flat_picture(4, 4, {0, 255, 0})}, {.picture = flat_picture(2, 2, {0, 0, 255}), .x = 1, .y = 1}});
    const auto plain = open_png(opaque);
    EXPECT_EQ(plain->header().layout, RowLayout::bgr);
    const test::ReadFrames rows = test::read_frames(*plain);
    ASSERT_EQ(rows.pixels.size(), 2u);
    EXPECT_EQ(rows.pixels[1].size(), 4u * 4 * 3);
    // Three bytes a pixel here: pixel (1, 1) of a canvas 4 wide starts at (1 * 4 + 1) * 3 = 15,
    // the top left corner of the blue frame.
    EXPECT_EQ(std::vector<std::uint8_t>(rows.pixels[1].begin() + 15, rows.pixels[1].begin() + 18),
              (std::vector<std::uint8_t>{255, 0, 0}));

    // One frame is a still picture, whatever acTL says.
    const std::vector<std::uint8_t> one = test::apng_file({{.picture = flat_picture(4, 4, {0, 255, 0})}});
    EXPECT_FALSE(open_png(one)->header().animation);
}

TEST(ApngRead, PaletteFramesOfApngasmAreComposedAsFfmpegDoes)
{
    if (!test::have_tool("apngasm") || !have_ffmpeg())
        GTEST_SKIP() << "apngasm or ffmpeg is not installed";
    test::TempDir dir;
    std::string command = "apngasm '" + dir.file("made.png") + "'";
    // A square moving over gray, then a half-transparent frame: apngasm
    // finds the changed rectangles and the palette itself.
    for (int i = 0; i < 4; ++i) {
        PngPicture picture = flat_picture(16, 12, {128, 128, 128, 255});
        for (std::uint32_t y = 2; y < 6; ++y) {
            // The square is 4 wide and moves 3 columns a frame, so neighbouring places overlap by
            // one column. In the last frame it covers columns 11 to 14, still inside the 16.
            for (std::uint32_t x = 2 + 3 * static_cast<std::uint32_t>(i); x < 6 + 3 * static_cast<std::uint32_t>(i); ++x) {
                const std::size_t p = (y * 16 + x) * 4;
                picture.samples[p] = 250, picture.samples[p + 1] = 40, picture.samples[p + 2] = 0;
                picture.samples[p + 3] = i == 3 ? 100 : 255;
            }
        }
        const std::string name = dir.file("frame" + std::to_string(i) + ".png");
        test::write_file(name, test::make_png(picture));
        command += " '" + name + "'";
    }
    // The arguments after the file names are the delay, 3/20 of a second, and -l2 for two plays;
    // both are expected back from the reader below.
    command += " 3 20 -l2 >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<std::uint8_t> file = test::read_file(dir.file("made.png"));
    const auto reader = open_png(file);
    ASSERT_TRUE(reader->header().animation);
    EXPECT_EQ(reader->header().animation->plays, 2u);
    const test::ReadFrames frames = test::read_frames(*reader);
    const auto independent = ffmpeg_frames(file);
    ASSERT_EQ(frames.pixels.size(), 4u);
    ASSERT_EQ(independent.size(), 4u);
    for (std::size_t i = 0; i < independent.size(); ++i) {
        EXPECT_EQ(shown(frames.pixels[i], reader->header().layout == RowLayout::bgra), independent[i]) << "frame " << i;
        EXPECT_EQ(frames.delays[i], (FrameDelay{3, 20}));
    }
}

// The offset of the first chunk of a type at or after from.
std::size_t chunk_at(const std::vector<std::uint8_t>& file, const std::string& type, std::size_t from = 0)
{
    // The start is inclusive, so a caller adds 1 to a found offset to reach the next chunk of that
    // type. A result of 0 means none was found: the file's signature stands there, never a chunk.
    for (const test::ChunkAt& chunk : test::list_chunks(file)) {
        if (chunk.type == type && chunk.offset >= from)
            return chunk.offset;
    }
    return 0;
}

TEST(ApngRead, BrokenAnimationChunksAreRefusedBeforeAnyFrame)
{
    const std::vector<std::uint8_t> good = test::apng_file(disposal_frames());
    // Overwrites four bytes, highest first, in the data of the first such chunk at or after from;
    // field counts from the start of the data, past 4 bytes of length and 4 of type. Unless fix is
    // false the checksum is made to match again, so that the value itself is what the reader
    // meets.
    auto changed = [&](const std::string& type, std::size_t field, std::uint32_t value, bool fix = true,
                       std::size_t from = 0) {
        std::vector<std::uint8_t> file = good;
        const std::size_t at = chunk_at(file, type, from);
        for (int i = 0; i < 4; ++i)
            file[at + 8 + field + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
        if (fix)
            test::fix_crc(file, at);
        return file;
    };
    // The first frame's fcTL stands before IDAT, so a search for fcTL from here finds the second
    // frame's.
    const std::size_t second_frame = chunk_at(good, "IDAT");
    std::vector<std::uint8_t> extra_frame = good;
    {
        // A fifth frame beyond acTL's four: the last fcTL and fdAT again, renumbered.
        const std::size_t last = chunk_at(good, "fcTL", chunk_at(good, "fcTL", chunk_at(good, "fcTL", second_frame) + 1) + 1);
        // The 12 bytes left off are IEND, which has no data: length, type and checksum of 4 bytes
        // each. The copy goes in before it.
        std::vector<std::uint8_t> copy(good.begin() + static_cast<std::ptrdiff_t>(last), good.end() - 12);
        extra_frame.insert(extra_frame.end() - 12, copy.begin(), copy.end());
        const std::size_t again = extra_frame.size() - 12 - copy.size();
        // The good file uses 0 to 6: one number for the first fcTL, then two for each of the three
        // later frames, fcTL and fdAT. The copied pair must go on with 7 and 8, or it would be
        // refused for its numbering and not for the surplus frame.
        std::uint32_t next_sequence = 7;
        for (const test::ChunkAt& chunk : test::list_chunks(extra_frame)) {
            if (chunk.offset < again || (chunk.type != "fcTL" && chunk.type != "fdAT"))
                continue;
            for (int i = 0; i < 4; ++i)
                extra_frame[chunk.offset + 8 + static_cast<std::size_t>(i)] =
                    static_cast<std::uint8_t>(next_sequence >> (24 - 8 * i));
            ++next_sequence;
            test::fix_crc(extra_frame, chunk.offset);
        }
    }
    // Field offsets in fcTL are 0 for the sequence number, 4 width, 8 height, 12 x and 16 y. The
    // second frame stands at x = 2, so a width of 7 ends at 9 on a canvas of 8. A y of 0xFFFFFFFF
    // plus its height of 3 wraps to 2 in 32 bits, which a careless sum would accept. The checksum
    // case sets y to 0, a valid place, so only the checksum is wrong.
    const struct {
        const char* name;
        std::vector<std::uint8_t> file;
    } cases[] = {
        {"a frame count of 0", changed("acTL", 0, 0)},
        {"more frames than acTL says", extra_frame},
        {"fewer frames than acTL says", changed("acTL", 0, 5)},
        {"a sequence number skipped", changed("fcTL", 0, 2, true, second_frame)},
        {"a frame wider than the canvas", changed("fcTL", 4, 7, true, second_frame)},
        {"a frame of no width", changed("fcTL", 4, 0, true, second_frame)},
        {"a frame beyond the canvas's bottom", changed("fcTL", 16, 0xFFFFFFFF, true, second_frame)},
        {"a first frame smaller than the image", changed("fcTL", 4, 4)},
        {"a frame control's checksum", changed("fcTL", 16, 0, false, second_frame)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(test::failure_of([&] { open_png(c.file); }), make_error_code(PngFailure::damaged_animation))
            << c.name;
    // The unchanged file must open, which shows that the refusals above come from the changes and
    // not from the file they were made in.
    EXPECT_EQ(test::failure_of([&] { open_png(good); }), std::error_code{});
}

TEST(ApngRead, ACutOrDamagedFrameFailsWhenItsTurnComesAndALargeCanvasBeforeAny)
{
    const std::vector<std::uint8_t> good = test::apng_file(disposal_frames());
    // From the inside out: the second and then the third frame's fdAT, the fourth frame's fcTL and
    // the fdAT after it.
    const std::size_t last_data = chunk_at(good, "fdAT", chunk_at(good, "fcTL", chunk_at(good, "fdAT", chunk_at(good, "fdAT") + 1)));
    // Keeps the chunk's 8 bytes of length and type and half of its sequence number. All four fcTL
    // chunks are still there, so the file opens and the loss shows only at the last frame.
    const std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(last_data + 10));
    std::vector<std::uint8_t> damaged = good;
    damaged[last_data + 14] ^= 0x55;  // in the zlib stream, after the sequence number
    // With a matching checksum the fault lies in the compressed data alone, hence a failure of the
    // library and not of the animation's chunks.
    test::fix_crc(damaged, last_data);
    for (const auto& [name, file, cause] : {std::tuple{"cut", cut, make_error_code(IoFailure::stream_read)},
                                            std::tuple{"damaged", damaged, make_error_code(PngFailure::library)}}) {
        SCOPED_TRACE(name);
        const auto reader = open_png(file);
        ASSERT_TRUE(reader->header().animation);
        int read = 0;
        EXPECT_EQ(test::failure_of([&] {
                      test::CapturedRows rows(reader->header());
                      FrameDelay delay;
                      while (reader->read_frame(rows, delay))
                          ++read;
                  }),
                  cause);
        // The three frames before the bad one must still be delivered; the failing call is not
        // counted.
        EXPECT_EQ(read, 3);
    }

    PngPicture wide = flat_picture(4000, 3, {1, 2, 3});
    const std::vector<std::uint8_t> large = test::apng_file({{.picture = wide}, {.picture = flat_picture(2, 2, {9, 9, 9})}});
    // The canvas has 4000 * 3 = 12000 pixels. A limit of 10000 refuses it at opening, while one of
    // exactly 12000 lets it through, so the limit itself is allowed.
    EXPECT_EQ(test::failure_of([&] { open_png(large, {.max_pixels = 10'000}); }),
              make_error_code(EngineFailure::picture_too_large));
    EXPECT_EQ(test::failure_of([&] { open_png(large, {.max_pixels = 12'000}); }), std::error_code{});
}

// Four frames with a square moving over a picture, half transparent in the
// last; 24 or 32 bits.
std::vector<TBitmap> moving_square(bool alpha)
{
    std::vector<TBitmap> frames;
    for (int i = 0; i < 4; ++i) {
        TBitmap frame = test::pattern_raster(40, 24, alpha);
        const int samples = alpha ? 4 : 3;
        for (int y = 6; y < 14; ++y) {
            // The square is 8 wide and moves 7 columns a frame: 4 to 11, then 11 to 18, and so on.
            // Old and new place together span 15 columns, the width the stored frames are checked
            // for.
            for (int x = 4 + 7 * i; x < 12 + 7 * i; ++x) {
                std::uint8_t* pixel = frame.row(y) + x * samples;
                pixel[0] = 20, pixel[1] = 200, pixel[2] = static_cast<std::uint8_t>(60 * i);
                if (alpha)
                    pixel[3] = i == 3 ? 90 : 255;
            }
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

// Matched to the frames of moving_square by index. The first can be reduced, the third is zero and
// the last is a whole second.
const std::vector<FrameDelay> square_delays{{100, 1000}, {3, 100}, {0, 1000}, {1, 1}};

// The animation takes its size from the first frame and its delays from square_delays, so frames
// must hold at least one bitmap and no more than four. Every frame is added before finish writes
// the file into the sink.
std::vector<std::uint8_t> encoded_animation(const std::vector<TBitmap>& frames, std::uint32_t plays,
                                            const EncodeOptions& options = {})
{
    const auto encoder = PngCodec().encode_animation({.width = frames[0].width(), .height = frames[0].height(),
                                                      .plays = plays},
                                                     {}, options);
    for (std::size_t i = 0; i < frames.size(); ++i)
        encoder->add_frame(frames[i], square_delays[i]);
    ByteSink sink;
    encoder->finish(sink);
    return sink.take();
}

TEST(ApngWrite, EveryFrameComesBackExactlyAndOnlyWhatChangedIsStored)
{
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "with alpha" : "opaque");
        const std::vector<TBitmap> frames = moving_square(alpha);
        EncodeOptions options;
        options.metadata.exif = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0};
        const std::vector<std::uint8_t> file = encoded_animation(frames, 3, options);

        const auto reader = open_png(file);
        ASSERT_TRUE(reader->header().animation);
        EXPECT_EQ(reader->header().animation->plays, 3u);
        EXPECT_EQ(reader->header().metadata.exif, options.metadata.exif);
        const test::ReadFrames read = test::read_frames(*reader);
        ASSERT_EQ(read.pixels.size(), frames.size());
        // The reader's layout need not be that of the bitmaps, so each side goes through shown()
        // with its own alpha.
        const bool rows_alpha = reader->header().layout == RowLayout::bgra;
        for (std::size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(shown(read.pixels[i], rows_alpha), shown(test::packed_pixels(frames[i]), alpha)) << "frame " << i;
        EXPECT_EQ(read.delays, (std::vector<FrameDelay>{{1, 10}, {3, 100}, {0, 1000}, {1, 1}}));
        // The first frame is the image viewers without animations show.
        EXPECT_EQ(shown(test::read_all(*open_png(file)).pixels, rows_alpha), shown(test::packed_pixels(frames[0]), alpha));

        // Later frames hold the square's old and new place only.
        std::vector<std::uint32_t> widths;
        for (const test::ChunkAt& chunk : test::list_chunks(file)) {
            // The width stands 12 bytes into the chunk: 4 of length, 4 of type and 4 of sequence
            // number come before it.
            if (chunk.type == "fcTL")
                widths.push_back(test::be32(&file[chunk.offset + 12]));
        }
        EXPECT_EQ(widths, (std::vector<std::uint32_t>{40, 15, 15, 15}));

        if (have_ffmpeg()) {
            const auto independent = ffmpeg_frames(file);
            ASSERT_EQ(independent.size(), frames.size());
            for (std::size_t i = 0; i < frames.size(); ++i)
                EXPECT_EQ(independent[i], shown(test::packed_pixels(frames[i]), alpha)) << "frame " << i;
        }
    }
}

TEST(ApngWrite, DelaysAreKeptInSixteenBitsAsNearAsTheyGo)
{
    // Fractions are reduced first: 100/1000 becomes 1/10. What still does not fit goes to a
    // coarser unit: 70001/1000 is too large in thousandths, but 7000 hundredths fit. 1/70001 of a
    // second rounds to 0 thousandths, and 200000 seconds stop at the greatest numerator, 65535.
    const struct {
        FrameDelay delay;
        std::uint16_t numerator, denominator;
    } cases[] = {
        {{1, 10}, 1, 10},          {{100, 1000}, 1, 10},     {{0, 1000}, 0, 1},
        {{70001, 1000}, 7000, 100}, {{1, 70001}, 0, 1000},   {{200000, 1}, 65535, 1},
        {{65535, 65535}, 1, 1},
    };
    for (const auto& c : cases) {
        const ApngDelay delay = apng_delay(c.delay);
        EXPECT_EQ(delay.numerator, c.numerator) << c.delay.numerator << "/" << c.delay.denominator;
        EXPECT_EQ(delay.denominator, c.denominator) << c.delay.numerator << "/" << c.delay.denominator;
    }
}

TEST(ApngWrite, FramesThatDoNotFitTheAnimationAreRefused)
{
    const auto encoder = PngCodec().encode_animation({.width = 10, .height = 10}, {}, {});
    // This opaque frame is accepted and settles that the animation has no alpha, which the third
    // call then goes against; the second differs from the canvas by one row only.
    encoder->add_frame(test::pattern_raster(10, 10), {1, 10});
    EXPECT_EQ(test::failure_of([&] { encoder->add_frame(test::pattern_raster(10, 11), {1, 10}); }),
              make_error_code(PngFailure::unsupported_format));
    // Transparency after frames without it.
    EXPECT_EQ(test::failure_of([&] { encoder->add_frame(test::pattern_raster(10, 10, true), {1, 10}); }),
              make_error_code(PngFailure::unsupported_format));
    // Without any frame the failure comes from finish, not from making the encoder.
    const auto empty = PngCodec().encode_animation({.width = 10, .height = 10}, {}, {});
    ByteSink sink;
    EXPECT_EQ(test::failure_of([&] { empty->finish(sink); }), make_error_code(PngFailure::empty_image));
}

}  // namespace
}  // namespace fv
