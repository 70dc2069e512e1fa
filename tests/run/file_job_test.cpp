/*
 * Checks how one picture file becomes its results: resized_picture on a reader, and prepare_result
 * or prepare_results on a file, with one size or several. Small readers and codecs made here stand
 * at both ends, giving out known pixels and writing results whose length or text tells what they
 * were given. A PixelPool counts the memory in pixels; its peak shows what was held at once, and a
 * peak of 0 shows that a refusal came before anything was taken. Failures come back inside
 * PreparedResult as stored exceptions, which the tests rethrow to read, while resized_picture
 * throws directly.
 */
#include "run/file_job.h"

#include "bmp/bmp.h"
#include "messages/failures.h"
#include "support/decode.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace fv {
namespace {

// A picture given as its rows of blue, green, red, alpha.
class AlphaReader final : public ImageReader {
public:
    // The height follows from the data: 16 bytes at width 2 are 16 / 4 / 2 = 2 rows. It is worked
    // out from pixels_, since the parameter has been moved from by then. The width must not be 0
    // and must divide the pixels evenly.
    AlphaReader(std::int32_t width, std::vector<std::uint8_t> pixels, std::optional<Rgb> background = {})
        : pixels_(std::move(pixels))
    {
        header_.width = width;
        header_.height = static_cast<std::int32_t>(pixels_.size() / 4 / static_cast<std::size_t>(width));
        header_.layout = RowLayout::bgra;
        header_.background = background;
    }
    const ImageHeader& header() const noexcept override { return header_; }
    // Each row is asked for from the sink, filled and handed back before the next one is asked
    // for. The first argument plays no part, so the rows come out in full size whatever it is.
    void read(int, RowSink& rows) override
    {
        const std::size_t bytes = static_cast<std::size_t>(header_.width) * 4;
        for (std::int32_t y = 0; y < header_.height; ++y) {
            std::uint8_t* row = rows.next_row();
            std::memcpy(row, pixels_.data() + bytes * static_cast<std::size_t>(y), bytes);
            rows.add_row(row);
        }
    }

private:
    std::vector<std::uint8_t> pixels_;
    ImageHeader header_;
};

// Default settings halve both sides, so a picture of 2 × 2 becomes a single pixel, the average of
// all four. The pool is far larger than needed and refuses nothing here.
TBitmap halved(ImageReader& reader, bool keep_alpha)
{
    RunSettings settings;
    PixelPool pixels(400'000'000);
    return resized_picture(reader, settings, pixels, keep_alpha);
}

// Opaque red beside transparent black, as icons store their empty corners.
const std::vector<std::uint8_t> red_and_nothing = {0, 0, 255, 255, 0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0};

TEST(ResizedPicture, AlphaIsLaidOverWhiteOrTheFilesBackground)
{
    AlphaReader on_white(2, red_and_nothing);
    const TBitmap white = halved(on_white, false);
    ASSERT_EQ(white.pixel_format(), PixelFormat::bits24);
    // Entries are blue, green, red. Red over white stays red and the transparent pixel becomes
    // white, so blue and green are (0 + 255) / 2 = 127.5, rounded to 128, and red stays 255.
    EXPECT_EQ(white.pixel(0, 0), (ColourEntry{128, 128, 255, 0}));

    AlphaReader on_green(2, red_and_nothing, Rgb{0, 255, 0});
    // Over green the empty pixel turns green: red and green are each half of 255, rounded to 128,
    // and blue is 0.
    EXPECT_EQ(halved(on_green, false).pixel(0, 0), (ColourEntry{0, 128, 128, 0}));
}

TEST(ResizedPicture, KeptAlphaIsAveragedByHowMuchOfEachPixelShows)
{
    AlphaReader reader(2, red_and_nothing);
    const TBitmap kept = halved(reader, true);
    ASSERT_EQ(kept.pixel_format(), PixelFormat::bits32);
    EXPECT_TRUE(kept.transparent());
    ASSERT_EQ(kept.width(), 1);
    // Half covered by red: red, half transparent, not a darker red.
    const std::uint8_t* pixel = kept.row(0);
    // Colours are weighted by alpha: red is (255 × 255 + 0 × 0) / 255 = 255, where a plain average
    // would give 128. Alpha itself is averaged plainly, (255 + 0) / 2, rounded to 128.
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 255);
    EXPECT_EQ(pixel[3], 128);
}

TEST(ResizedPicture, ANearlyTransparentPixelKeepsItsColour)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> pixels;  // two, blue, green, red, alpha
        std::uint8_t alpha;
    };
    // Alpha is averaged and rounded up from the half: 3 and 0 give 1.5, so 2, and 1 and 0 give
    // 0.5, so 1. Multiplying colours by such an alpha in whole bytes would lose them, as 10 × 3 /
    // 255 is below a half.
    for (const Case& c : {Case{"alpha 3 twice", {10, 200, 90, 3, 10, 200, 90, 3}, 3},
                          Case{"alpha 3 beside nothing", {10, 200, 90, 3, 0, 0, 0, 0}, 2},
                          Case{"alpha 1 beside nothing", {10, 200, 90, 1, 0, 0, 0, 0}, 1}}) {
        SCOPED_TRACE(c.what);
        AlphaReader reader(2, c.pixels);
        const TBitmap kept = halved(reader, true);
        ASSERT_EQ(kept.width(), 1);
        const std::uint8_t* pixel = kept.row(0);
        // A difference of 2 is allowed for rounding, which weighs more when so little alpha
        // divides the sum.
        EXPECT_NEAR(pixel[0], 10, 2);
        EXPECT_NEAR(pixel[1], 200, 2);
        EXPECT_NEAR(pixel[2], 90, 2);
        EXPECT_EQ(pixel[3], c.alpha);
    }
}

// A white picture of a size whose reader says it holds buffer pixels of its own.
class BufferedReader final : public ImageReader {
public:
    // The layout is left at its default, and read fills three bytes for each pixel to match it.
    BufferedReader(std::int32_t width, std::int32_t height, std::int64_t buffer)
    {
        header_.width = width;
        header_.height = height;
        header_.buffer_pixels = buffer;
    }
    const ImageHeader& header() const noexcept override { return header_; }
    void read(int, RowSink& rows) override
    {
        for (std::int32_t y = 0; y < header_.height; ++y) {
            std::uint8_t* row = rows.next_row();
            std::memset(row, 255, static_cast<std::size_t>(header_.width) * 3);
            rows.add_row(row);
        }
    }

private:
    ImageHeader header_;
};

TEST(ResizedPicture, APictureIsRefusedByWhatReadingItTakesAndByWhatItsResultsFormatHolds)
{
    struct Case {
        std::int32_t width, height;
        std::int64_t buffer;
        std::int32_t max_side;
        const char* refusal;  // nullptr: read, and the pool held picture, buffer and result
    };
    // The limit is 3,000,000 pixels. A picture of 1000 × 1000 and its result of 500 × 500 take
    // 1,250,000, which leaves 1,750,000 for the buffer: that much passes and one more is refused.
    // From 2,000,001 on, picture and buffer alone are over the limit, and the message blames the
    // picture instead of the results. Amounts are rounded up, so 3,000,001 reads as 4 megapixels.
    // A buffer of 2^62 is not shown in full. The last two rows test the side: 1000 halves to 500,
    // which is allowed, and 1002 to 501.
    const Case cases[] = {
        {1000, 1000, 1'000'000, TBitmap::max_side, nullptr},
        {1000, 1000, 1'750'000, TBitmap::max_side, nullptr},
        {1000, 1000, 1'750'001, TBitmap::max_side,
         "The results are too large: with the picture of 1000 x 1000 pixels they take the memory of 4 megapixels, "
         "more than 3 megapixels"},
        {1000, 1000, 2'000'001, TBitmap::max_side,
         "The picture is too large: 1000 x 1000 pixels, whose reading takes the memory of 4 megapixels, more than 3 "
         "megapixels"},
        {1000, 1000, std::int64_t{1} << 62, TBitmap::max_side,
         "The picture is too large: 1000 x 1000 pixels, whose reading takes the memory of 5 megapixels, more than 3 "
         "megapixels"},
        {1000, 10, 0, 500, nullptr},
        {1002, 10, 0, 500, "The result is too large: 501 x 5 pixels, more than 500 pixels a side"},
    };
    RunSettings settings;
    settings.language = Language::english;
    settings.max_megapixels = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", buffer " << c.buffer);
        BufferedReader reader(c.width, c.height, c.buffer);
        // Each case needs a pool of its own, because the peak of an earlier case would hide a peak
        // of 0.
        PixelPool pixels(pixel_limit(settings));
        try {
            const TBitmap result = resized_picture(reader, settings, pixels, false, c.max_side);
            // Reaching this line means nothing was thrown, so a case that expects a refusal fails
            // here.
            EXPECT_EQ(c.refusal, nullptr);
            // Picture, buffer and result are all counted at the same moment, which is why the
            // limit applies to their sum.
            EXPECT_EQ(pixels.peak(), std::int64_t{c.width} * c.height + c.buffer +
                                         std::int64_t{result.width()} * result.height());
        } catch (const Error& error) {
            ASSERT_NE(c.refusal, nullptr) << error.what();
            EXPECT_EQ(error.cause(), make_error_code(EngineFailure::picture_too_large));
            EXPECT_STREQ(error.what(), c.refusal);
            EXPECT_EQ(pixels.peak(), 0);
        }
    }
}

// A flat grey picture whose file has quality × 100 bytes, or 5000 when lossless.
class SizedCodec final : public ImageCodec {
public:
    explicit SizedCodec(bool lossy) : lossy_(lossy) {}
    std::unique_ptr<ImageReader> open(std::span<const std::uint8_t>, const DecodeLimits&) const override
    {
        // The file's bytes are ignored: whatever they are, the picture is 2 × 2 with all 16 bytes
        // at 255. The tests can therefore use an empty file.
        return std::make_unique<AlphaReader>(2, std::vector<std::uint8_t>(16, 255));
    }
    void encode(const TBitmap&, const std::any&, const EncodeOptions& options, ByteSink& sink) const override
    {
        // Calls are counted so that a test can see how many tries a size limit costs. As the size
        // is exactly quality × 100, a limit translates directly into a quality.
        ++encodes;
        sink.write(std::vector<std::uint8_t>(static_cast<std::size_t>(lossy_ ? options.quality * 100 : 5000), 0));
    }
    // The codec with a format that writes its kind of result only.
    ResultEncoder encoder() const { return {this, {.lossy = lossy_, .lossless = !lossy_}}; }

    mutable int encodes = 0;

private:
    bool lossy_;
};

TEST(PreparedResult, ASizeLimitTakesTheHighestQualityThatFits)
{
    struct Case {
        int quality;
        std::uint64_t limit;
        int chosen;  // 0: refused
    };
    // A limit of 0 means none. 9000 bytes just fit quality 90, and one byte less gives 89; 5050
    // gives 50, as 51 would need 5100. The search stops at quality 5: 499 bytes are refused,
    // although quality 4 would come to 400. A roomy limit does not raise the quality above the one
    // set, so 40 stays 40.
    const Case cases[] = {
        {90, 0, 90},      {90, 9000, 90}, {90, 8999, 89}, {90, 5050, 50}, {100, 600, 6},
        {90, 500, 5},     {90, 499, 0},   {5, 499, 0},    {40, 100000, 40},
    };
    test::TempDir dir;
    const std::string path = dir.file("a.sized");
    test::write_file(path, std::vector<std::uint8_t>{});
    RunSettings settings;
    settings.language = Language::english;
    PixelPool pixels(400'000'000);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << ", limit " << c.limit);
        const SizedCodec codec(true);
        settings.quality = c.quality;
        settings.max_size = c.limit;
        const PreparedResult result = prepare_result(path, &codec, codec.encoder(), settings, pixels);
        // Going down one by one from 90 to 5 could take 86 tries. One try at the set quality and
        // then halving the 85 below it takes at most 1 + 7 = 8, and the 95 below 100 need no more.
        EXPECT_LE(codec.encodes, 8);
        if (c.chosen == 0) {
            ASSERT_TRUE(result.failure);
            EXPECT_EQ(result.failed_at, Stage::encode);
            try {
                // A stored exception can be looked at only by throwing it again.
                std::rethrow_exception(result.failure);
            } catch (const Error& e) {
                EXPECT_EQ(e.cause(), make_error_code(EngineFailure::result_too_large));
                EXPECT_EQ(std::string(e.what()), "The result of " + path + " does not fit in " + std::to_string(c.limit) +
                                                     " bytes: the smallest it comes to is 500 bytes");
            }
        } else {
            ASSERT_FALSE(result.failure);
            EXPECT_EQ(result.bytes.size(), static_cast<std::size_t>(c.chosen) * 100);
        }
    }
}

TEST(PreparedResult, SizesInTheRefusalAreInBytesAndFromAKbOnAlsoInKb)
{
    struct Case {
        std::uint64_t limit;
        Language language;
        const char* text;
    };
    // KB are of 1024 bytes and rounded up: 2000 bytes are 2 KB and so are 1025, while 1023 is
    // below one KB and gets no second figure. A single byte takes the singular in both languages.
    const Case cases[] = {
        {1, Language::english, "The result of a.png does not fit in 1 byte: the smallest it comes to is 2000 bytes (2 KB)"},
        {1023, Language::english,
         "The result of a.png does not fit in 1023 bytes: the smallest it comes to is 2000 bytes (2 KB)"},
        {1025, Language::english,
         "The result of a.png does not fit in 1025 bytes (2 KB): the smallest it comes to is 2000 bytes (2 KB)"},
        {1, Language::german, "Das Ergebnis von a.png passt nicht in 1 Byte: es wird mindestens 2000 Bytes (2 KB) groß"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failure_text(result_too_large("a.png", c.limit, 2000), c.language), c.text);
}

TEST(PreparedResult, ALosslessResultOverTheLimitFails)
{
    test::TempDir dir;
    const std::string path = dir.file("a.sized");
    test::write_file(path, std::vector<std::uint8_t>{});
    RunSettings settings;
    settings.max_size = 4999;
    PixelPool pixels(400'000'000);
    const SizedCodec codec(false);
    const PreparedResult result = prepare_result(path, &codec, codec.encoder(), settings, pixels);
    // Without a quality to lower, a second try would give the same 5000 bytes, so one encode
    // settles it.
    EXPECT_EQ(codec.encodes, 1);
    ASSERT_TRUE(result.failure);
    settings.max_size = 5000;
    // The limit includes its own value: a result of exactly 5000 bytes is accepted.
    EXPECT_EQ(prepare_result(path, &codec, codec.encoder(), settings, pixels).bytes.size(), 5000u);
}

TEST(PreparedResult, SeveralSizesFromOneDecodeAreEachTheResultOfThatSizeAlone)
{
    // A picture with detail everywhere, so that any other way of scaling shows.
    TBitmap picture;
    // Neither 97 nor 61 divides evenly by any scale used here, so target pixels straddle source
    // pixels and a small difference in scaling changes the bytes.
    picture.allocate(PixelFormat::bits24, 97, 61);
    for (std::int32_t y = 0; y < picture.height(); ++y)
        for (std::int32_t x = 0; x < picture.width(); ++x) {
            std::uint8_t* pixel = picture.row(y) + 3 * x;
            // The values run past 255, or below 0 in the third channel, and wrap around in the
            // cast, which gives sharp steps between neighbours.
            pixel[0] = static_cast<std::uint8_t>(x * 37 + y * 11);
            pixel[1] = static_cast<std::uint8_t>(x * y);
            pixel[2] = static_cast<std::uint8_t>(y * 53 - x);
        }
    test::TempDir dir;
    const std::string path = dir.file("a.bmp");
    test::write_file(path, encode_bmp(picture));
    const BmpCodec codec;
    const ResultEncoder encoder{&codec, ResultHolds{}};
    // The choices mix shrinking, enlarging, cropping and uneven stretching: Lengths{200, 10}
    // enlarges the width and shrinks the height, and Fit{200, 200} enlarges both sides. The last
    // one and the 200 are what only_shrink can affect.
    const std::vector<SizeChoice> sizes{Fit{40, 40}, Percentage{50}, Fill{20, 20}, Lengths{200, 10}, Lengths{30, std::nullopt},
                                        Fit{200, 200}};
    RunSettings settings;
    for (const bool only_shrink : {false, true}) {
        settings.only_shrink = only_shrink;
        PixelPool pixels(400'000'000);
        const std::vector<PreparedResult> results = prepare_results(path, &codec, encoder, settings, sizes, pixels);
        ASSERT_EQ(results.size(), sizes.size());
        for (std::size_t k = 0; k < sizes.size(); ++k) {
            RunSettings alone = settings;
            alone.size = sizes[k];
            const PreparedResult single = prepare_result(path, &codec, encoder, alone, pixels);
            ASSERT_FALSE(results[k].failure) << "size " << k;
            ASSERT_FALSE(single.failure) << "size " << k;
            // Whole files are compared, so the dimensions written in the header have to match as
            // well as the pixels.
            EXPECT_EQ(results[k].bytes, single.bytes) << "size " << k << (only_shrink ? " only shrinking" : "");
        }
    }
}

TEST(PreparedResult, ASizeThePictureCannotHaveFailsAloneAndAnUnreadableFileFailsEverySize)
{
    TBitmap picture;
    picture.allocate(PixelFormat::bits24, 40, 30);
    test::TempDir dir;
    const std::string path = dir.file("a.bmp");
    test::write_file(path, encode_bmp(picture));
    const BmpCodec codec;
    const ResultEncoder encoder{&codec, ResultHolds{}};
    RunSettings settings;
    settings.max_megapixels = 1;
    PixelPool pixels(pixel_limit(settings));
    // The middle size asks for 32768 × 32768, over a thousand million pixels against a limit of
    // one million. It must not use up the room of its neighbours, which need only a few hundred
    // pixels each.
    const std::vector<SizeChoice> sizes{Lengths{20, std::nullopt}, Lengths{32768, 32768}, Fit{10, 10}};
    const std::vector<PreparedResult> results = prepare_results(path, &codec, encoder, settings, sizes, pixels);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_FALSE(results[0].failure);
    ASSERT_TRUE(results[1].failure);
    // The size is turned down before any encoding, so the stage is decode although the file itself
    // can be read.
    EXPECT_EQ(results[1].failed_at, Stage::decode);
    EXPECT_FALSE(results[2].failure);

    // Four bytes are less than the file header of a BMP, so opening fails, and each size has to
    // report it.
    test::write_file(path, std::vector<std::uint8_t>{'B', 'M', 1, 2});
    for (const PreparedResult& result : prepare_results(path, &codec, encoder, settings, sizes, pixels)) {
        EXPECT_TRUE(result.failure);
        EXPECT_EQ(result.failed_at, Stage::decode);
    }
}

// An animation made in code: the file says its frame count, canvas and
// plays; frame i is one colour, i × 40, with its left column transparent,
// and is shown for i hundredths of a second. Its encoder writes down what it
// was given, so the test reads the frames back as text.
class FramesCodec final : public ImageCodec {
public:
    // With counted false the header gives 0 frames, as for a format that does not say how many
    // there are, and the run has to find out by reading.
    explicit FramesCodec(bool counted = true) : counted_(counted) {}

    class Reader final : public ImageReader {
    public:
        // The file is four bytes: frames, width, height and plays. frames_read refers to the
        // codec's counter, so the codec has to outlive its readers.
        Reader(std::span<const std::uint8_t> file, bool counted, int& frames_read)
            : frames_(file[0]), frames_read_(frames_read)
        {
            header_.width = file[1];
            header_.height = file[2];
            header_.layout = RowLayout::bgra;
            header_.animation = AnimationInfo{counted ? frames_ : 0, file[3]};
        }
        const ImageHeader& header() const noexcept override { return header_; }
        // Reading the still picture delivers frame 0 without moving next_ or the counter, so a
        // test can tell this way from read_frame.
        void read(int, RowSink& rows) override { deliver(rows, 0); }
        // Returns false once all frames are given, leaving rows and delay untouched. The delay is
        // taken before next_ moves on, so frame 2 is shown for 2/100 of a second.
        bool read_frame(RowSink& rows, FrameDelay& delay) override
        {
            if (next_ == frames_)
                return false;
            delay = {static_cast<std::uint32_t>(next_), 100};
            deliver(rows, next_++);
            ++frames_read_;
            return true;
        }

    private:
        void deliver(RowSink& rows, int frame)
        {
            for (std::int32_t y = 0; y < header_.height; ++y) {
                std::uint8_t* row = rows.next_row();
                for (std::int32_t x = 0; x < header_.width; ++x) {
                    std::uint8_t* pixel = row + 4 * x;
                    pixel[0] = pixel[1] = pixel[2] = static_cast<std::uint8_t>(frame * 40);
                    // Alpha 0 in the first column makes the background visible there; the other
                    // columns show the frame's own colour.
                    pixel[3] = x == 0 ? 0 : 255;
                }
                rows.add_row(row);
            }
        }
        int frames_;
        int next_ = 0;
        int& frames_read_;
        ImageHeader header_;
    };

    class Frames final : public AnimationEncoder {
    public:
        // The frame count goes into the text at the start, before a frame is added, so it has to
        // be known when the encoder is made.
        explicit Frames(const AnimationStart& start)
        {
            text_ = "plays " + std::to_string(start.plays) + ", " + std::to_string(start.frame_count) + " frames:";
        }
        void add_frame(const TBitmap& frame, FrameDelay delay) override
        {
            // The left pixel shows how the transparent column was laid over the background, and
            // the right one shows which frame this is.
            const ColourEntry left = frame.pixel(0, 0), right = frame.pixel(frame.width() - 1, 0);
            std::ostringstream text;
            text << ' ' << frame.width() << 'x' << frame.height() << ' ' << delay.milliseconds() << "ms "
                 << int{left.red} << '/' << int{right.red};
            text_ += text.str();
        }
        void finish(ByteSink& sink) override { sink.write({reinterpret_cast<const std::uint8_t*>(text_.data()), text_.size()}); }

    private:
        std::string text_;
    };

    std::unique_ptr<ImageReader> open(std::span<const std::uint8_t> file, const DecodeLimits&) const override
    {
        return std::make_unique<Reader>(file, counted_, frames_read);
    }
    void encode(const TBitmap& raster, const std::any&, const EncodeOptions&, ByteSink& sink) const override
    {
        // The red value is taken from the right edge, away from the transparent column, so it
        // names the frame that was written.
        const std::string text = "still " + std::to_string(raster.width()) + "x" + std::to_string(raster.height()) +
                                 " " + std::to_string(raster.pixel(raster.width() - 1, 0).red);
        sink.write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    }
    std::unique_ptr<AnimationEncoder> encode_animation(const AnimationStart& start, const std::any&,
                                                       const EncodeOptions&) const override
    {
        return std::make_unique<Frames>(start);
    }
    // The flag says whether the result's format holds animations, and so whether the run hands
    // over all frames or the first one as a still.
    ResultEncoder encoder(bool animation) const
    {
        ResultHolds holds;
        holds.animation = animation;
        return {this, holds};
    }

    mutable int frames_read = 0;

private:
    bool counted_;
};

// The message of a failure or the text of a result, so that one comparison covers both outcomes
// and a surprise failure shows its reason.
std::string text_of(const PreparedResult& result)
{
    if (result.failure) {
        try {
            std::rethrow_exception(result.failure);
        } catch (const std::exception& e) {
            return e.what();
        }
    }
    return {result.bytes.begin(), result.bytes.end()};
}

TEST(PreparedResult, EveryFrameOfAnAnimationIsSizedAsTheFirstAndKeepsItsDelay)
{
    test::TempDir dir;
    const std::string path = dir.file("a.frames");
    // Three frames of 8 × 4, played twice.
    test::write_file(path, std::vector<std::uint8_t>{3, 8, 4, 2});
    RunSettings settings;
    PixelPool pixels(400'000'000);
    for (const bool counted : {true, false}) {
        const FramesCodec codec(counted);
        const std::vector<SizeChoice> sizes{Percentage{50}, Lengths{2, std::nullopt}};
        const std::vector<PreparedResult> results =
            prepare_results(path, &codec, codec.encoder(true), settings, sizes, pixels);
        // The transparent column is laid over white, frame by frame.
        EXPECT_EQ(text_of(results[0]), "plays 2, 3 frames: 4x2 0ms 128/0 4x2 10ms 148/40 4x2 20ms 168/80");
        // At width 2 four columns make one pixel, one of them white: (255 + 3 × 40) / 4 = 93.75
        // gives 94 for the second frame. The count is 3 even when the header does not give it.
        EXPECT_EQ(text_of(results[1]), "plays 2, 3 frames: 2x1 0ms 64/0 2x1 10ms 94/40 2x1 20ms 124/80");
        EXPECT_FALSE(results[0].one_frame_of_animation);
        EXPECT_EQ(results[0].seen_width, 4);
        // Both sizes are served by a single pass: three frames read, not six.
        EXPECT_EQ(codec.frames_read, 3);
    }
}

TEST(PreparedResult, AnAnimationInAStillFormatKeepsItsFirstFrameAndSaysSo)
{
    test::TempDir dir;
    const std::string path = dir.file("a.frames");
    test::write_file(path, std::vector<std::uint8_t>{3, 8, 4, 0});
    RunSettings settings;
    PixelPool pixels(400'000'000);
    const FramesCodec codec;
    const PreparedResult result = prepare_result(path, &codec, codec.encoder(false), settings, pixels);
    EXPECT_EQ(text_of(result), "still 4x2 0");
    EXPECT_TRUE(result.one_frame_of_animation);
    // The first frame came through read, so no frame was decoded as part of the animation.
    EXPECT_EQ(codec.frames_read, 0);
}

TEST(PreparedResult, AnAnimationOfTooManyFramesIsRefusedBeforeItsFramesAreRead)
{
    struct Case {
        std::vector<std::uint8_t> file;
        bool counted;
        unsigned animation_megapixels;
        int frames_read;
        const char* text;
    };
    // A frame has 250 × 200 = 50,000 pixels, so 20 frames reach one megapixel exactly and the 21st
    // goes over. With the count in the header 250 frames are refused unread. In the last case the
    // header's 0 looks the same as an unknown count, so the lack of frames shows only when the
    // first one is asked for.
    const Case cases[] = {
        {{250, 250, 200, 0}, true, 1, 0, "The animation is too long: 250 frames of 250 x 200 pixels, more than 1 megapixels together"},
        // Uncounted frames are counted as they come.
        {{250, 250, 200, 0}, false, 1, 21, "The animation is too long: 21 frames of 250 x 200 pixels, more than 1 megapixels together"},
        {{0, 8, 4, 0}, true, 4000, 0, "The animation is damaged: it has no frames"},
    };
    test::TempDir dir;
    const std::string path = dir.file("a.frames");
    for (const Case& c : cases) {
        test::write_file(path, c.file);
        RunSettings settings;
        settings.language = Language::english;
        settings.max_animation_megapixels = c.animation_megapixels;
        PixelPool pixels(400'000'000);
        const FramesCodec codec(c.counted);
        const PreparedResult result = prepare_result(path, &codec, codec.encoder(true), settings, pixels);
        EXPECT_EQ(text_of(result), c.text);
        EXPECT_EQ(codec.frames_read, c.frames_read);
    }
}

// A BMP file of a picture of width × height, its pixels grey.
std::string bmp_of(const test::TempDir& dir, const char* name, std::int32_t width, std::int32_t height)
{
    // A flat colour stays the same however it is scaled, so a test can look for 128 in the result
    // of any size.
    TBitmap picture;
    picture.allocate(PixelFormat::bits24, width, height);
    for (std::int32_t y = 0; y < height; ++y)
        std::memset(picture.row(y), 128, static_cast<std::size_t>(width) * 3);
    const std::string path = dir.file(name);
    test::write_file(path, encode_bmp(picture));
    return path;
}

// result.failure has to be set, since rethrowing an empty exception pointer is not allowed. The
// tests assert it first.
std::string english_failure(const PreparedResult& result)
{
    try {
        std::rethrow_exception(result.failure);
    } catch (const std::exception& e) {
        return failure_text(e, Language::english);
    }
}

TEST(PreparedResult, TheResultsOfAPictureAreLimitedTogether)
{
    struct Case {
        const char* what;
        std::vector<SizeChoice> sizes;
        const char* refusal;  // nullptr: made, the pool holding the picture and every result
    };
    // The limit is 2,000,000 pixels and the picture takes 100. Two results of 490,000 fit. The
    // three add up to 2,994,005, which with the picture rounds up to 3 megapixels. In the last
    // case 1000 × 2000 is exactly the limit by itself, so the picture and the result of one pixel
    // push it over.
    const Case cases[] = {
        {"two that fit", {Lengths{700, 700}, Lengths{700, 700}}, nullptr},
        {"three that each fit alone",
         {Lengths{1000, 1000}, Lengths{999, 999}, Lengths{998, 998}},
         "The results are too large: with the picture of 10 x 10 pixels they take the memory of 3 megapixels, more "
         "than 2 megapixels"},
        {"one at the limit alone", {Lengths{1000, 2000}, Lengths{1, 1}},
         "The results are too large: with the picture of 10 x 10 pixels they take the memory of 3 megapixels, more "
         "than 2 megapixels"},
    };
    test::TempDir dir;
    const std::string path = bmp_of(dir, "a.bmp", 10, 10);
    const BmpCodec codec;
    RunSettings settings;
    settings.max_megapixels = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PixelPool pixels(pixel_limit(settings));
        const std::vector<PreparedResult> results =
            prepare_results(path, &codec, {&codec, ResultHolds{}}, settings, c.sizes, pixels);
        // Starts with the 10 × 10 pixels of the picture, to which each result is added.
        std::int64_t made = 100;
        for (const PreparedResult& result : results) {
            if (c.refusal == nullptr) {
                ASSERT_FALSE(result.failure);
                made += std::int64_t{result.seen_width} * result.seen_height;
            } else {
                // When the sum is too large no size is singled out: even the result of 1 × 1 is
                // refused with the others.
                ASSERT_TRUE(result.failure);
                EXPECT_EQ(result.failed_at, Stage::decode);
                EXPECT_EQ(english_failure(result), c.refusal);
            }
        }
        EXPECT_EQ(pixels.peak(), c.refusal == nullptr ? made : 0);
    }
}

TEST(PreparedResult, TheRowsEverySizesStretchKeepsCountInTheLimit)
{
    // Heavy shrinks keep every source row under one target row until it is
    // made: for a target of one row, all of them. The picture counted covers
    // one such stretch; three at once keep more than the picture.
    test::TempDir dir;
    const std::string path = bmp_of(dir, "a.bmp", 900, 900);
    const BmpCodec codec;
    RunSettings settings;
    settings.max_megapixels = 1;
    // By that rule targets of 1, 2 and 3 rows keep at least 900, 450 and 300 source rows: 1650
    // rows of 900 pixels, or 1,485,000, against 810,000 for the picture. The results themselves
    // come to only 42 pixels.
    const std::vector<SizeChoice> together{Lengths{7, 1}, Lengths{7, 2}, Lengths{7, 3}};
    for (const SizeChoice& size : together) {
        PixelPool pixels(pixel_limit(settings));
        const std::vector<SizeChoice> alone{size};
        EXPECT_FALSE(prepare_results(path, &codec, {&codec, ResultHolds{}}, settings, alone, pixels).front().failure);
    }
    // A fresh pool, since the runs above have left their peaks in their own pools and this one
    // must still show 0.
    PixelPool pixels(pixel_limit(settings));
    for (const PreparedResult& result : prepare_results(path, &codec, {&codec, ResultHolds{}}, settings, together, pixels)) {
        ASSERT_TRUE(result.failure);
        EXPECT_EQ(english_failure(result), "The results are too large: with the picture of 900 x 900 pixels they "
                                           "take the memory of 2 megapixels, more than 1 megapixels");
    }
    EXPECT_EQ(pixels.peak(), 0);
}

// BMP results whose encoder says it takes factor pixels of memory for each
// of the result's, and notes what the pool holds while it works.
class CostlyEncoder final : public ImageCodec {
public:
    // Keeps a reference to the pool, which must be the one given to prepare_results, or held would
    // say nothing about the run.
    CostlyEncoder(PixelPool& pixels, std::int64_t factor) : pixels_(pixels), factor_(factor) {}
    std::unique_ptr<ImageReader> open(std::span<const std::uint8_t> file, const DecodeLimits& limits) const override
    {
        return bmp_.open(file, limits);
    }
    void encode(const TBitmap& raster, const std::any& carried, const EncodeOptions& options,
                ByteSink& sink) const override
    {
        // Read before encoding starts, and overwritten by each encode, so held tells about the
        // last result encoded.
        held = pixels_.in_use();
        bmp_.encode(raster, carried, options, sink);
    }
    std::int64_t encode_pixels(std::int32_t width, std::int32_t height) const override
    {
        // factor_ comes first, so the whole product is worked out in 64 bits and large sizes do
        // not overflow.
        return factor_ * width * height;
    }

    mutable std::int64_t held = 0;

private:
    BmpCodec bmp_;
    PixelPool& pixels_;
    std::int64_t factor_;
};

TEST(PreparedResult, WhatTheEncoderTakesIsHeldWhileItEncodesAndCountsInTheLimit)
{
    test::TempDir dir;
    const std::string path = bmp_of(dir, "a.bmp", 100, 100);
    RunSettings settings;
    settings.max_megapixels = 1;
    // The results are 50 × 50 = 2,500 and 20 × 20 = 400 pixels, the 2,900 that the checks below
    // add.
    const std::vector<SizeChoice> sizes{Percentage{50}, Lengths{20, 20}};
    struct Case {
        std::int64_t factor;
        std::int64_t peak, held;  // besides the results' 2 900 pixels
    };
    // The picture's 10 000 pixels while it is read, or ten times the larger
    // result's while that is encoded, whichever is more.
    for (const Case c : {Case{0, 10'000, 0}, Case{10, 25'000, 25'000}, Case{3, 10'000, 7'500}}) {
        SCOPED_TRACE(c.factor);
        PixelPool pixels(pixel_limit(settings));
        const CostlyEncoder encoder(pixels, c.factor);
        // The file is read by one codec and the results are written by another, so the costs of
        // the encoder do not touch the reading.
        const BmpCodec bmp;
        for (const PreparedResult& result :
             prepare_results(path, &bmp, {&encoder, ResultHolds{}}, settings, sizes, pixels))
            EXPECT_FALSE(result.failure);
        EXPECT_EQ(pixels.peak(), 2'900 + c.peak);
        // The share held is that of the larger result and not the sum over both, which would be
        // 29,000 for factor 10.
        EXPECT_EQ(encoder.held, 2'900 + c.held);
        // Everything taken from the pool is given back by the end, so it could serve the next
        // file.
        EXPECT_EQ(pixels.in_use(), 0);
    }
    {
        // Beyond the limit with the encoder's share: refused before anything is read.
        const std::vector<SizeChoice> large{Lengths{320, 320}};
        PixelPool pixels(pixel_limit(settings));
        const CostlyEncoder encoder(pixels, 10);
        const BmpCodec bmp;
        const PreparedResult result =
            prepare_results(path, &bmp, {&encoder, ResultHolds{}}, settings, large, pixels).front();
        ASSERT_TRUE(result.failure);
        EXPECT_EQ(english_failure(result), "The results are too large: with the picture of 100 x 100 pixels they take "
                                           "the memory of 2 megapixels, more than 1 megapixels");
        EXPECT_EQ(pixels.peak(), 0);
    }
}

TEST(PreparedResult, AFillOfAnExtremePictureTakesOnlyWhatItKeeps)
{
    test::TempDir dir;
    const BmpCodec codec;
    RunSettings settings;
    settings.language = Language::english;
    struct Case {
        std::int32_t width, height;
        Fill box;
        const char* refusal;  // nullptr: a result of the box's size
    };
    // Scaled whole to fill 100 × 100, a picture of 1 × 20000 would become 100 × 2,000,000, or 200
    // million pixels, nearly all of them cut off again. In the last case the long side would come
    // to 70000 × 32768 = 2,293,760,000, more than a signed 32-bit number holds.
    const Case cases[] = {
        {1, 20000, {100, 100}, nullptr},
        {20000, 1, {100, 100}, nullptr},
        {1, 20000, {3000, 3000}, nullptr},
        {1, 70000, {32768, 32768},
         "The picture cannot fill 32768 x 32768: at 1 x 70000 pixels its sides are too unequal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " to " << c.box.width);
        const std::string path = bmp_of(dir, "a.bmp", c.width, c.height);
        PixelPool pixels(pixel_limit(settings));
        const std::vector<SizeChoice> sizes{c.box};
        const PreparedResult result =
            prepare_results(path, &codec, {&codec, ResultHolds{}}, settings, sizes, pixels).front();
        if (c.refusal != nullptr) {
            ASSERT_TRUE(result.failure);
            EXPECT_EQ(english_failure(result), c.refusal);
            continue;
        }
        // The text after << is evaluated only when the assertion fails, so english_failure is not
        // called on a result without a failure.
        ASSERT_FALSE(result.failure) << english_failure(result);
        EXPECT_EQ(result.seen_width, c.box.width);
        EXPECT_EQ(result.seen_height, c.box.height);
        // The peak is the picture and the box alone, which shows that the scaled picture was not
        // made in full before cropping.
        EXPECT_EQ(pixels.peak(), std::int64_t{c.width} * c.height + std::int64_t{c.box.width} * c.box.height);
        const TBitmap kept = test::decode_bytes(codec, result.bytes).raster;
        // The middle of the decoded result has to be the source's grey: a box of the right size
        // that was left unfilled would pass the checks above.
        EXPECT_EQ(kept.pixel(c.box.width / 2, c.box.height / 2), (ColourEntry{128, 128, 128, 0}));
    }
}

}  // namespace
}  // namespace fv
