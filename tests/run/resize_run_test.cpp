/*
 * Runs whole resize jobs on real temporary folders, with a made-up image format in place of the
 * real codecs, and checks the files left behind, the outcome and what the observer was told. A
 * source is a short text such as "8 6 100"; the fake reader turns it into a grey raster and the
 * fake codec writes the resized raster back as text, so one string comparison checks size and
 * pixels. Most tests run once per worker count and must give the same result each time. Later
 * suites check the decoding order and the replacing of originals through the trash.
 */
#include "run/resize_run.h"

#include "messages/failures.h"
#include "platform/errors.h"
#include "platform/file_io.h"
#include "platform/result_record.h"
#include "platform/trash.h"
#include "support/failure.h"
#include "support/temp_dir.h"
#include "support/worker_count.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <thread>
#include <tuple>

namespace fv {
namespace {

using test::TempDir;

// A stand-in format so the run is tested apart from the real codecs: the file
// holds "width height value" and decodes to a flat grey raster, optionally
// followed by an EXIF orientation and "late" when that orientation is only
// known once the pixels are read. A value of 13 fails the encode; the
// decode carries the value to it. A file ending in "cut" is read only in part.
enum class FakeFailure { not_valid = 1, encoding };

// An error category of the tests' own, so that a failure can be followed from the codec to the
// run's report without being mistaken for one of the engine's.
class FakeFailures final : public std::error_category {
public:
    const char* name() const noexcept override { return "fake"; }
    std::string message(int value) const override
    {
        return value == 1 ? "Fake image is not valid" : "Fake encoding failed";
    }
};

std::error_code fake_cause(FakeFailure failure)
{
    // Two error codes are equal only if they refer to the same category object. The single static
    // instance lets a code made here in a test match one thrown by the codec.
    static const FakeFailures category;
    return {static_cast<int>(failure), category};
}

// Parses the whole text in its constructor, so a bad file fails on opening, before a row is asked
// for. read() then produces the rows and completes the header with what is only known at the end.
class FakeReader final : public ImageReader {
public:
    explicit FakeReader(std::span<const std::uint8_t> file)
    {
        // Looked for at the end of the raw text, apart from the words parsed below, so it works
        // after any value: "4 4 13 cut" is both incomplete and bound to fail its encode.
        cut_ = std::string(file.begin(), file.end()).ends_with("cut");
        std::istringstream text(std::string(file.begin(), file.end()));
        int value = -1;
        // All three numbers must be there; "garbage" already fails at the width.
        if (!(text >> header_.width >> header_.height >> value))
            throw Error(fake_cause(FakeFailure::not_valid));
        value_ = value;
        // Carried data travels beside the pixels to encode(), which looks at it to decide whether
        // to fail. Resizing the raster cannot alter it.
        header_.carried = value;
        std::string late;
        // "8 4 9 6 late" leaves the header's orientation at its default until read() has run,
        // while "8 4 9 6" states it at once. A text that ends after the value keeps the initial 1
        // of orientation_.
        if (text >> orientation_ >> late && late == "late")
            header_.orientation_follows_pixels = true;
        else
            header_.orientation = orientation_;
    }
    const ImageHeader& header() const noexcept override { return header_; }
    void read(int shrink, RowSink& rows) override
    {
        // The fake has no reduced decoding, so a run that asked for it would get rows of the wrong
        // size.
        EXPECT_EQ(shrink, 1);
        for (std::int32_t y = 0; y < header_.height; ++y) {
            std::uint8_t* row = rows.next_row();
            // Three bytes per pixel, all the same, so the order of the channels does not matter.
            std::memset(row, value_, static_cast<std::size_t>(header_.width) * 3);
            rows.add_row(row);
        }
        // Set after the last row, since a caller may rely on neither of them before the pixels are
        // read.
        header_.orientation = orientation_;
        header_.incomplete = cut_;
    }

private:
    ImageHeader header_;
    int value_ = 0;
    int orientation_ = 1;
    bool cut_ = false;
};

// Keeps no state but its tag, so workers can share one instance without a lock.
class FakeCodec final : public ImageCodec {
public:
    // Results start with tag, so a test can tell which codec wrote them.
    explicit FakeCodec(std::string tag = {}) : tag_(std::move(tag)) {}
    // Ignores the decode limits; a test that expects a refusal for size relies on the run's own
    // check.
    std::unique_ptr<ImageReader> open(std::span<const std::uint8_t> file, const DecodeLimits&) const override
    {
        return std::make_unique<FakeReader>(file);
    }
    void encode(const TBitmap& raster, const std::any& carried, const EncodeOptions&, ByteSink& sink) const override
    {
        // Some bytes go into the sink before a possible failure, so that a run which wrote out a
        // failed encode's sink would leave a file holding "part" and be caught by the tests that
        // compare the whole folder.
        sink.write(std::vector<std::uint8_t>{'p', 'a', 'r', 't'});
        // The pointer form of any_cast gives null for empty or foreign data instead of throwing,
        // so such data just counts as not 13.
        if (const int* value = std::any_cast<int>(&carried); value != nullptr && *value == 13)
            throw Error(fake_cause(FakeFailure::encoding));
        // An empty raster has no pixel to read. Its value is written as 0, which makes "0 0 0"
        // come out unchanged.
        const int value = raster.empty() ? 0 : raster.pixel(0, 0).blue;
        const std::string text = tag_ + std::to_string(raster.width()) + " " + std::to_string(raster.height()) + " " +
                                 std::to_string(value);
        // Drops the "part" written above, so that a successful result is the text alone.
        sink.take();
        sink.write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    }

private:
    std::string tag_;
};

std::unique_ptr<const ImageCodec> make_fake(const CodecContext&) { return std::make_unique<FakeCodec>(); }

// The order of the rows matters: it is the order in which files are looked for, and the tests that
// call types.choose(1) mean png, the second row. Gif and bmp do not declare that they hold an
// orientation, which the tests on turned pictures use as their contrast.
const FormatTable& fake_codecs()
{
    static const FormatTable table{
        // As JPEG and PNG, these results can keep an orientation tag.
        {.name = "jpg", .extensions = {".jpg", ".jpeg"}, .holds = {.orientation = true}, .create = make_fake},
        {.name = "png", .extensions = {".png"}, .holds = {.orientation = true}, .create = make_fake},
        {.name = "gif", .extensions = {".gif"}, .create = make_fake},
        {.name = "bmp", .extensions = {".bmp"}, .create = make_fake},
    };
    return table;
}

// The name may lead through folders that do not exist yet: tests put "sub/b.bmp" without making
// sub first. A file put this way carries no record of being a result, unlike one the run wrote.
void put(const TempDir& dir, const std::string& name, const std::string& text)
{
    test::write_file(dir.path() / name, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

std::string content(const TempDir& dir, const std::string& name)
{
    const auto bytes = test::read_file(dir.path() / name);
    return {bytes.begin(), bytes.end()};
}

// Every file of the folder below it, with its content, temporary files included.
std::map<std::string, std::string> tree(const TempDir& dir)
{
    // Sorted by relative path, so two trees compare equal whatever order the folder is read in. A
    // link to a regular file is listed with the content of its target; a linked folder is not
    // entered.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        if (entry.is_regular_file()) {
            const auto bytes = test::read_file(entry.path());
            files[std::filesystem::relative(entry.path(), dir.path()).string()] = {bytes.begin(), bytes.end()};
        }
    }
    return files;
}

// Every test runs one file after the other and with four workers, or with
// the count the test run chose: what a user sees must not differ.
std::vector<unsigned> worker_counts()
{
    // A count chosen for the whole test run replaces both defaults, so each test then runs once.
    if (const std::optional<unsigned> chosen = test::chosen_worker_count())
        return {*chosen};
    return {1u, 4u};
}

// Gives each test an empty folder and a run of its own. Tests often start the same run several
// times, because its file list, failures and count of skipped files must be right for the latest
// start, not only for the first.
class ResizeRunTest : public ::testing::TestWithParam<unsigned> {
protected:
    RunSettings settings() const
    {
        // What is not set here keeps its default, and many expected values rest on that: pictures
        // are halved, so "8 6 100" becomes "4 3 100", results go into a folder named Neu, and
        // messages are in German. The folder's path ends in a slash, as tests append names to it
        // directly.
        RunSettings s;
        s.source_folder = dir.folder();
        s.jobs = GetParam();
        return s;
    }
    // Only a thrown Error is turned into text. A run that returns an outcome, even one that
    // refuses the settings, gives "no failure", so such outcomes must be checked through start()
    // itself.
    std::string failure(const RunSettings& s, RunObserver* observer = nullptr)
    {
        try {
            run.start(s, observer);
        } catch (const Error& e) {
            return failure_text(e, s.language);
        }
        return "no failure";
    }
    // Starts the run anew, without an observer. A test that asks for both the text and the cause
    // therefore runs twice on the same folder, and the second run meets whatever the first left.
    std::error_code failure_cause(const RunSettings& s)
    {
        return test::failure_of([&] { run.start(s); });
    }

    TempDir dir;
    ResizeRun run{fake_codecs()};
};

TEST_P(ResizeRunTest, ResizesEveryFileIntoTheNewFolder)
{
    put(dir, "a.jpg", "8 6 100");
    put(dir, "sub/b.bmp", "4 4 50");
    RunSettings s = settings();
    s.include_subfolders = true;
    EXPECT_EQ(run.start(s), RunOutcome::completed);
    // Each source gets a result folder beside itself, so the file from sub lands in sub/Neu and
    // not in the Neu at the top.
    EXPECT_EQ(content(dir, "Neu/a.jpg"), "4 3 100");
    EXPECT_EQ(content(dir, "sub/Neu/b.bmp"), "2 2 50");
    EXPECT_EQ(run.file_list().size(), 2u);

}

// A result must be told from an original by more than its place, as the folder Neu here holds both
// after the first run.
TEST_P(ResizeRunTest, RepeatedRunsNeverTakeTheirOwnResultsForSources)
{
    put(dir, "a.jpg", "8 6 100");
    put(dir, "sub/b.bmp", "4 4 50");
    // A folder named like the new folder, with originals of its own.
    put(dir, "Neu/own.png", "6 6 30");
    RunSettings s = settings();
    s.include_subfolders = true;
    EXPECT_EQ(run.start(s), RunOutcome::completed);
    EXPECT_EQ(run.file_list().size(), 3u);
    const auto first = tree(dir);
    // own.png is an original although it lies in Neu, so it gets a result folder of its own one
    // level deeper.
    EXPECT_EQ(first.at("Neu/Neu/own.png"), "3 3 30");

    // The second run finds the first one's results beside their sources and
    // leaves them out: it writes the same files again and nothing deeper.
    put(dir, "a.jpg", "8 6 200");
    EXPECT_EQ(run.start(s), RunOutcome::completed);
    EXPECT_EQ(run.file_list().size(), 3u);
    auto second = tree(dir);
    EXPECT_EQ(second.at("Neu/a.jpg"), "4 3 200");
    // The changed source and its new result are set back to their first content, so that the
    // comparison below demands that every other file is the same and that no new one has appeared.
    second["Neu/a.jpg"] = first.at("Neu/a.jpg");
    second["a.jpg"] = first.at("a.jpg");
    EXPECT_EQ(second, first);

    // In prefix mode, klein_a.jpg is a's result, not a source.
    s.include_subfolders = false;
    s.output_mode = OutputMode::prefix;
    s.name_text = "klein";
    put(dir, "klein_solo.jpg", "2 2 5");  // no solo.jpg beside it: a source
    // The second round is the real check: by then klein_klein_solo.jpg lies beside its source
    // klein_solo.jpg and must be left out.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(run.start(s), RunOutcome::completed);
    // The two sources are a.jpg and klein_solo.jpg. Sub-folders are off, so nothing in sub or Neu
    // counts.
    EXPECT_EQ(run.file_list().size(), 2u);
    EXPECT_EQ(content(dir, "klein_a.jpg"), "4 3 200");
    EXPECT_EQ(content(dir, "klein_klein_solo.jpg"), "1 1 5");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "klein_klein_a.jpg"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "klein_klein_klein_solo.jpg"));
}

TEST_P(ResizeRunTest, AResultNamedIsASourceWhileOneFoundInAFolderIsNot)
{
    put(dir, "a.png", "8 8 1");
    EXPECT_EQ(run.start(settings()), RunOutcome::completed);
    RunSettings s = settings();
    // A path the user names is taken as it is, record or not: the 4 × 4 result is halved again to
    // 2 × 2. Naming the folder instead applies the filter, and as sub-folders are off, the new
    // Neu/Neu is not searched.
    s.sources = {dir.file("Neu/a.png")};
    EXPECT_EQ(run.start(s), RunOutcome::completed);
    EXPECT_EQ(content(dir, "Neu/Neu/a.png"), "2 2 1");
    s.sources = {dir.file("Neu")};
    EXPECT_EQ(run.start(s), RunOutcome::no_files);
}

TEST_P(ResizeRunTest, APipeNamedFailsNamingItWithoutBeingWaitedOn)
{
    // Nobody writes into it: a run that opened it to read would never end.
    ASSERT_EQ(::mkfifo(dir.file("pipe.png").c_str(), 0600), 0);
    put(dir, "a.png", "4 4 1");
    RunSettings s = settings();
    s.sources = {dir.file("pipe.png"), dir.file("a.png")};
    // The pipe comes first in the list, so only a run that goes on after it can produce the result
    // of a.png.
    s.keep_going = true;
    EXPECT_EQ(run.start(s), RunOutcome::completed_with_failures);
    ASSERT_EQ(run.failures().size(), 1u);
    EXPECT_EQ(run.failures().front().path, dir.file("pipe.png"));
    EXPECT_EQ(run.failures().front().error.cause(), make_error_code(EngineFailure::not_a_regular_file));
    EXPECT_EQ(content(dir, "Neu/a.png"), "2 2 1");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Neu/pipe.png"));

    // With the pipe as the first failure the run now ends there, and the same cause comes back as
    // an exception instead of an entry in failures().
    s.keep_going = false;
    s.language = Language::english;
    EXPECT_EQ(failure(s), "Not a regular file but a pipe, a device or a socket, which is not read: " +
                              dir.file("pipe.png"));
}

TEST_P(ResizeRunTest, TheSizeIsThePictureAsItIsSeen)
{
    // Stored 8 × 4, seen 4 × 8: told by the header, or only once the pixels are read.
    put(dir, "early.jpg", "8 4 9 6");
    put(dir, "late.png", "8 4 9 6 late");
    put(dir, "upright.bmp", "8 4 9 1 late");
    RunSettings s = settings();
    // Only the width is limited. Seen, the tagged pictures are 4 × 8 and shrink to 2 × 4, which is
    // stored turned as 4 × 2. The upright one is really 8 × 4 and becomes 2 × 1.
    s.size = Lengths{2, std::nullopt};
    // Seen 2 × 4; a result that keeps its tag stores it as its source does.
    EXPECT_EQ(run.start(s), RunOutcome::completed);
    EXPECT_EQ(content(dir, "Neu/early.jpg"), "4 2 9");
    EXPECT_EQ(content(dir, "Neu/late.png"), "4 2 9");
    EXPECT_EQ(content(dir, "Neu/upright.bmp"), "2 1 9");
    // Wider than the picture as seen, though not as stored: it keeps its size.
    s.size = Lengths{6, std::nullopt};
    // The limit of 6 lies between the seen width 4 and the stored width 8, so a run that compared
    // the stored width would wrongly shrink the tagged pictures. The upright one is 8 wide and
    // does shrink, to 6 × 3.
    s.only_shrink = true;
    EXPECT_EQ(run.start(s), RunOutcome::completed);
    EXPECT_EQ(content(dir, "Neu/early.jpg"), "8 4 9");
    EXPECT_EQ(content(dir, "Neu/late.png"), "8 4 9");
    EXPECT_EQ(content(dir, "Neu/upright.bmp"), "6 3 9");
    s.size = Lengths{2, std::nullopt};
    s.only_shrink = false;
    // Now the pixels themselves are turned, so the stored size equals the seen one, 2 × 4. The
    // upright picture has nothing to turn and stays at 2 × 1.
    s.auto_orient = true;
    EXPECT_EQ(run.start(s), RunOutcome::completed);
    EXPECT_EQ(content(dir, "Neu/early.jpg"), "2 4 9");
    EXPECT_EQ(content(dir, "Neu/late.png"), "2 4 9");
    EXPECT_EQ(content(dir, "Neu/upright.bmp"), "2 1 9");
}

TEST_P(ResizeRunTest, FitAndFillSizeThePictureAsItIsSeen)
{
    // The five sources cover both shapes, an orientation known early, one known late, and a
    // picture smaller than every box.
    put(dir, "landscape.bmp", "40 30 9");
    put(dir, "portrait.bmp", "30 40 9");
    put(dir, "tagged.jpg", "40 30 9 6");  // seen 30 × 40, kept as stored
    put(dir, "late.png", "40 30 9 8 late");
    put(dir, "tiny.bmp", "3 2 9");
    struct Case {
        SizeChoice size;
        bool only_shrink;
        std::map<std::string, std::string> results;
    };
    // Each case lists every source's result. Fit takes the smaller scale: 40 × 30 in a box of 20 ×
    // 20 is halved to 20 × 15, and 3 × 2 grows to 20 × 13, its height of 13.3 rounded. Fill takes
    // the larger scale and cuts: for 10 × 20 the landscape scales by 20/30 and loses its sides.
    const Case cases[] = {
        {Fit{20, 20}, false,
         {{"landscape.bmp", "20 15 9"}, {"portrait.bmp", "15 20 9"}, {"tagged.jpg", "20 15 9"},
          {"late.png", "20 15 9"}, {"tiny.bmp", "20 13 9"}}},
        {Fit{20, 20}, true,
         {{"landscape.bmp", "20 15 9"}, {"portrait.bmp", "15 20 9"}, {"tagged.jpg", "20 15 9"},
          {"late.png", "20 15 9"}, {"tiny.bmp", "3 2 9"}}},
        // Cut to the box as it is seen: a tagged result stores it turned.
        {Fill{10, 20}, false,
         {{"landscape.bmp", "10 20 9"}, {"portrait.bmp", "10 20 9"}, {"tagged.jpg", "20 10 9"},
          {"late.png", "20 10 9"}, {"tiny.bmp", "10 20 9"}}},
        // A picture that would have to grow keeps its size, and is cut only where it is larger.
        {Fill{35, 35}, true,
         {{"landscape.bmp", "35 30 9"}, {"portrait.bmp", "30 35 9"}, {"tagged.jpg", "35 30 9"},
          {"late.png", "35 30 9"}, {"tiny.bmp", "3 2 9"}}},
    };
    RunSettings s = settings();
    // Every case writes to the same names, so each start also replaces the results of the case
    // before.
    for (const Case& c : cases) {
        s.size = c.size;
        s.only_shrink = c.only_shrink;
        EXPECT_EQ(run.start(s), RunOutcome::completed);
        // The message names the kind of size by its index in the variant, as the sizes cannot be
        // printed themselves.
        for (const auto& [name, result] : c.results)
            EXPECT_EQ(content(dir, "Neu/" + name), result) << name << " index " << c.size.index() << " " << c.only_shrink;
    }
}

TEST_P(ResizeRunTest, SeveralSizesOfEachSourceAreNamedByTheirLabelAndSizeAsSeen)
{
    put(dir, "a.bmp", "40 30 9");
    put(dir, "tagged.jpg", "40 30 7 6");  // seen 30 × 40, kept as stored
    put(dir, "late.png", "40 30 5 8 late");
    RunSettings s = settings();
    // For tagged.jpg, seen 30 × 40, the fill size gives 10 × 20 as seen, stored as 20 × 10. The
    // labels are used in the file names exactly as given.
    s.sizes = {{Fit{20, 20}, "klein"}, {Fill{10, 20}, "10x20fill"}, {Percentage{50}, "50pct"}};
    EXPECT_EQ(run.start(s), RunOutcome::completed);
    // Compares the whole folder, so a result under a wrong name or a leftover temporary file fails
    // the test too.
    EXPECT_EQ(tree(dir), (std::map<std::string, std::string>{
                             {"a.bmp", "40 30 9"},
                             {"tagged.jpg", "40 30 7 6"},
                             {"late.png", "40 30 5 8 late"},
                             {"Neu/a-klein.bmp", "20 15 9"},
                             {"Neu/a-10x20fill.bmp", "10 20 9"},
                             {"Neu/a-50pct.bmp", "20 15 9"},
                             {"Neu/tagged-klein.jpg", "20 15 7"},
                             {"Neu/tagged-10x20fill.jpg", "20 10 7"},
                             {"Neu/tagged-50pct.jpg", "20 15 7"},
                             {"Neu/late-klein.png", "20 15 5"},
                             {"Neu/late-10x20fill.png", "20 10 5"},
                             {"Neu/late-50pct.png", "20 15 5"},
                         }));

    // A source is up to date only when every size's result is.
    s.update = true;
    EXPECT_EQ(run.start(s), RunOutcome::up_to_date);
    std::filesystem::remove(dir.path() / "Neu/late-50pct.png");
    // One missing size makes its source out of date again. The count that follows is of sources,
    // not results: a.bmp and tagged.jpg are skipped, late.png is redone.
    EXPECT_EQ(run.start(s), RunOutcome::completed);
    EXPECT_EQ(run.up_to_date(), 2u);
    EXPECT_EQ(content(dir, "Neu/late-50pct.png"), "20 15 5");
    s.update = false;

    // {width} and {height} are the result's size as it is seen; a pattern
    // without {ext} gets the extension at its end.
    std::filesystem::remove_all(dir.path() / "Neu");
    // The numbers in the name differ from those stored for turned pictures: tagged.jpg is seen as
    // 15 × 20 after the fit, so it is named 15x20 though its file holds "20 15 7". For late.png
    // the same must hold although its orientation is known only after decoding.
    s.name_pattern = "{width}x{height}-{name}";
    s.sizes = {{Fit{20, 20}, "klein"}, {Fill{10, 20}, "cut"}};
    EXPECT_EQ(run.start(s), RunOutcome::completed);
    EXPECT_EQ(content(dir, "Neu/20x15-a.bmp"), "20 15 9");
    EXPECT_EQ(content(dir, "Neu/15x20-tagged.jpg"), "20 15 7");
    EXPECT_EQ(content(dir, "Neu/10x20-tagged.jpg"), "20 10 7");
    EXPECT_EQ(content(dir, "Neu/15x20-late.png"), "20 15 5");

    // One result in each source's place, by its own name, and a label that would leave the folder, are refused.
    s.replace = true;
    EXPECT_EQ(run.start(s), RunOutcome::replace_needs_one_size);
    // One size alone does not lift the refusal while the name pattern is still set, since the
    // result would not take its source's name.
    s.sizes.resize(1);
    EXPECT_EQ(run.start(s), RunOutcome::replace_needs_one_size);
    s.name_pattern.clear();
    s.replace = false;
    // The pattern is cleared, so labels go into the names again. Unlike the refusals above, a bad
    // label is an exception, because its text has to name the label.
    s.sizes = {{Fit{20, 20}, "a/b"}, {Fit{10, 10}, "c"}};
    EXPECT_EQ(failure(s), "Der Größenname \"a/b\" kann nicht Teil eines Dateinamens sein (\"/\")");
}

TEST_P(ResizeRunTest, ResultsInOneFormatNeverReplaceEachOther)
{
    // The png codec marks what it writes, so the contents show that results were encoded by the
    // codec of the result format and not by that of the source.
    const FormatTable table{
        {.name = "jpg", .extensions = {".jpg"}, .create = [](const CodecContext&) { return std::make_unique<FakeCodec>(); }},
        {.name = "png",
         .extensions = {".png"},
         .create = [](const CodecContext&) { return std::make_unique<FakeCodec>("png "); }},
    };
    ResizeRun converting(table);
    put(dir, "a.jpg", "4 4 1");
    put(dir, "a.png", "4 4 2");
    put(dir, "b.JPG", "8 8 3");
    RunSettings s = settings();
    s.result_format = "png";
    s.include_subfolders = true;
    s.keep_going = true;
    s.language = Language::english;
    // The counter hides the fixture's run of the same name; inside the loop only converting is
    // started.
    for (int run = 0; run < 2; ++run) {
        // The second run leaves the first one's results alone.
        EXPECT_EQ(converting.start(s), RunOutcome::completed_with_failures);
        // The count stays at three in the second round, so Neu/a.png and Neu/b.png are not taken
        // for sources.
        EXPECT_EQ(converting.file_list().size(), 3u);
        EXPECT_EQ(content(dir, "Neu/a.png"), "png 2 2 1");
        EXPECT_EQ(content(dir, "Neu/b.png"), "png 4 4 3");
        // Both a.jpg and a.png lead to Neu/a.png. The one earlier in the list, the jpg, gets the
        // name, and the later one fails with both sources named, in each round the same one.
        ASSERT_EQ(converting.failures().size(), 1u);
        const FileFailure& clash = converting.failures().front();
        EXPECT_EQ(clash.path, dir.file("a.png"));
        EXPECT_EQ(clash.error.cause(), make_error_code(EngineFailure::result_name_taken));
        EXPECT_EQ(failure_text(clash.error, s.language), "The result of " + dir.file("a.png") + " would have the same name as that of " +
                                     dir.file("a.jpg") + ": " + dir.folder() + "Neu/a.png");
    }
    // Three sources and two results: the clash left neither a second name nor a temporary file.
    EXPECT_EQ(tree(dir).size(), 5u);
}

TEST_P(ResizeRunTest, PrefixModeWritesBesideTheSource)
{
    put(dir, "a.png", "10 10 7");
    RunSettings s = settings();
    s.output_mode = OutputMode::prefix;
    s.name_text = "klein";
    // Larger than the source, so this also shows that pictures grow unless only_shrink is set.
    s.size = Lengths{30, std::nullopt};
    EXPECT_EQ(run.start(s), RunOutcome::completed);
    EXPECT_EQ(content(dir, "klein_a.png"), "30 30 7");
    s.name_text = "";
    // An empty text is allowed here, unlike for the new folder, because the underscore still sets
    // the result apart.
    EXPECT_EQ(run.start(s), RunOutcome::completed);
    EXPECT_EQ(content(dir, "_a.png"), "30 30 7");
}

TEST_P(ResizeRunTest, UpperCaseExtensionsAreResizedUnderTheirOwnName)
{
    put(dir, "IMG_1.JPG", "4 4 9");
    // The extension is matched without regard to case, but the result keeps the source's spelling.
    EXPECT_EQ(run.start(settings()), RunOutcome::completed);
    EXPECT_EQ(content(dir, "Neu/IMG_1.JPG"), "2 2 9");
}

TEST_P(ResizeRunTest, PreCheckRefusesBeforeAnythingIsTouched)
{
    put(dir, "a.jpg", "4 4 9");
    RunSettings s = settings();
    EXPECT_EQ(run.start(s), RunOutcome::completed);
    // Removes the good run's results, so that a Neu found below could only come from a start that
    // should have been refused.
    std::filesystem::remove_all(dir.path() / "Neu");

    RunSettings no_length = s;
    // Neither length is set, which leaves nothing to scale by.
    no_length.size = Lengths{};
    EXPECT_EQ(run.start(no_length), RunOutcome::missing_length);
    RunSettings no_name = s;
    no_name.name_text = "";
    EXPECT_EQ(run.start(no_name), RunOutcome::empty_folder_name);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Neu"));
    // A refused start returns before the list is rebuilt, so a caller can go on showing the last
    // one.
    EXPECT_EQ(run.file_list().size(), 1u);  // still the last run's list
    EXPECT_EQ(content(dir, "a.jpg"), "4 4 9");
}

TEST_P(ResizeRunTest, MessagesFollowTheLanguage)
{
    // The folder is empty. The remaining lines ask for the texts directly and depend on no run.
    EXPECT_EQ(run.start(settings()), RunOutcome::no_files);
    EXPECT_EQ(outcome_message(RunOutcome::no_files, Language::german).text, "Es wurden keine passenden Dateien gefunden.");
    EXPECT_EQ(outcome_message(RunOutcome::no_files, Language::english).caption, "Error!");
    EXPECT_EQ(outcome_message(RunOutcome::completed, Language::german).text, "Alle Fotos wurden verkleinert.");
    EXPECT_EQ(outcome_message(RunOutcome::completed, Language::english).caption, "Ready!");
    EXPECT_EQ(outcome_message(RunOutcome::missing_length, Language::english).text,
              "You must specify at least either the maximum X-or Y-length.");
    EXPECT_EQ(outcome_message(RunOutcome::missing_length, Language::german).caption, "Achtung!");
}

TEST_P(ResizeRunTest, FirstFailureEndsTheRunAndKeepsEarlierResults)
{
    // The masks fix the order: jpg, jpeg, png, gif, bmp.
    put(dir, "1.jpg", "4 4 1");
    put(dir, "2.jpeg", "4 4 2");
    put(dir, "3.png", "garbage");
    put(dir, "4.gif", "4 4 4");
    put(dir, "5.bmp", "4 4 5");
    // With four workers, 4.gif may already be decoded when the failure of 3.png is known. Its
    // result must still not appear, as results count in list order, the same as with one worker.
    EXPECT_EQ(failure_cause(settings()), fake_cause(FakeFailure::not_valid));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "Neu/1.jpg"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "Neu/2.jpeg"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Neu/3.png"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Neu/4.gif"));
    EXPECT_EQ(content(dir, "3.png"), "garbage");
}

// numbered(3) is "f3.bmp". The tests use the number again as the grey value, so a result can be
// matched to its source.
std::string numbered(int i)
{
    std::string name = "f";
    name += std::to_string(i);
    return name + ".bmp";
}

TEST_P(ResizeRunTest, FailureAtAnyEntryLeavesExactlyTheResultsBeforeIt)
{
    // Must stay at 13 or below, since a source numbered 13 would hold the value that fails the
    // encode.
    constexpr int count = 12;
    for (int failing = 0; failing < count; ++failing) {
        SCOPED_TRACE(failing);
        TempDir here;
        for (int i = 0; i < count; ++i) {
            // Names sort as listed only by chance; the run's list fixes the order.
            const std::string name = numbered(i);
            // Odd positions fail while being opened and even ones while being encoded, so both
            // stages are tried all through the list.
            put(here, name, i == failing ? (failing % 2 ? "garbage" : "4 4 13") : "4 4 " + std::to_string(i));
        }
        RunSettings s = settings();
        s.source_folder = here.folder();
        // Stands for something left in the result folder earlier. A failing run may neither delete
        // nor change it, and with sub-folders off it is no source.
        put(here, "Neu/earlier.bmp", "kept");
        EXPECT_EQ(failure_cause(s), fake_cause(failing % 2 ? FakeFailure::not_valid : FakeFailure::encoding));
        const FileList& files = run.file_list();
        // The failing file's place is looked up in the list the run really used, because the
        // folder decides that order and not the number in the name.
        const auto position = std::find_if(files.begin(), files.end(),
                                           [&](const FileEntry& e) { return e.path == here.file(numbered(failing)); });
        ASSERT_NE(position, files.end());
        std::map<std::string, std::string> expected = {{"Neu/earlier.bmp", "kept"}};
        // Every source must be unchanged, and exactly those listed before the failing one have a
        // result. The grey value is cut out of the name: "f11.bmp" has 7 characters, so substr(1,
        // 2) gives "11".
        for (auto file = files.begin(); file != files.end(); ++file) {
            const std::string name = std::filesystem::path(file->path).filename().string();
            expected[name] = content(here, name);
            if (file < position)
                expected["Neu/" + name] = "2 2 " + name.substr(1, name.size() - 5);
        }
        EXPECT_EQ(tree(here), expected);
    }
}

TEST_P(ResizeRunTest, EncodingFailureKeepsWhatWasThereBefore)
{
    put(dir, "a.jpg", "4 4 13");
    put(dir, "Neu/a.jpg", "an earlier result");
    // The cause is the encode's although the file in the way was not written by a run. The old
    // bytes survive because nothing is put under the final name before an encode has succeeded.
    EXPECT_EQ(failure_cause(settings()), fake_cause(FakeFailure::encoding));
    EXPECT_EQ(tree(dir), (std::map<std::string, std::string>{{"a.jpg", "4 4 13"}, {"Neu/a.jpg", "an earlier result"}}));
}

TEST_P(ResizeRunTest, FolderAndFileCreationErrors)
{
    put(dir, "a.jpg", "4 4 1");
    // A regular file holds the name the result folder needs, so making the folder fails with
    // EEXIST.
    put(dir, "Neu", "a file, not a folder");
    // The text names what is in the way; the run names the file it stopped at.
    EXPECT_EQ(failure(settings()), dir.file("Neu") + ": I/O error 183");
    EXPECT_EQ(failure_cause(settings()), std::error_code(EEXIST, std::generic_category()));
    // ended_by() tells which source the run stopped at, while the error itself names the obstacle.
    // The full text joins the two, source first.
    ASSERT_TRUE(run.ended_by());
    EXPECT_EQ(run.ended_by()->path, dir.file("a.jpg"));
    EXPECT_EQ(named_failure_text(*run.ended_by(), Language::german), dir.file("a.jpg") + ": " + dir.file("Neu") + ": I/O error 183.");

    std::filesystem::remove(dir.path() / "Neu");
    EXPECT_EQ(run.start(settings()), RunOutcome::completed);
    // A changed source shows that the second run really wrote again, as the result's value goes
    // from 1 to 2.
    put(dir, "a.jpg", "4 4 2");
    EXPECT_EQ(run.start(settings()), RunOutcome::completed);
    EXPECT_EQ(content(dir, "Neu/a.jpg"), "2 2 2");  // an earlier result is replaced without asking

    // The folder still allows new files, so it is the earlier result's own missing write
    // permission that is respected here.
    if (::geteuid() != 0) {  // root writes through read-only bits
        ::chmod(dir.file("Neu/a.jpg").c_str(), 0444);
        EXPECT_EQ(failure(settings()), "Cannot create file " + dir.file("Neu/a.jpg"));
    }
}

TEST_P(ResizeRunTest, NeverWritesOverItsOwnSource)
{
    put(dir, "a.jpg", "4 4 1");
    std::filesystem::create_directory(dir.path() / "Neu");
    // A hard link is the same file under a second name, so comparing paths would not notice it;
    // the run has to compare the files themselves.
    std::filesystem::create_hard_link(dir.path() / "a.jpg", dir.path() / "Neu/a.jpg");
    RunSettings s = settings();
    s.language = Language::english;
    EXPECT_EQ(failure(s), "The original would be overwritten: " + dir.folder() + "Neu/a.jpg");
    EXPECT_EQ(content(dir, "a.jpg"), "4 4 1");
    // Also through a result file that is a link to it.
    std::filesystem::remove(dir.path() / "Neu/a.jpg");
    // The target is relative to Neu, so it leads back to the source one level up.
    std::filesystem::create_symlink("../a.jpg", dir.path() / "Neu/a.jpg");
    s.language = Language::german;
    EXPECT_EQ(failure(s), "Das Original würde überschrieben: " + dir.folder() + "Neu/a.jpg");
    EXPECT_EQ(content(dir, "a.jpg"), "4 4 1");
}

TEST_P(ResizeRunTest, ReplacingTheOriginalsIsRefusedWithUpdateBeforeAnythingIsCollected)
{
    put(dir, "a.png", "4 4 1");
    const auto before = tree(dir);
    RunSettings s = settings();
    s.replace = true;
    s.update = true;
    // Checked before the folder is searched: the list of this fresh run is still empty and no file
    // has changed.
    EXPECT_EQ(run.start(s), RunOutcome::replace_refused);
    EXPECT_TRUE(run.file_list().empty());
    EXPECT_EQ(tree(dir), before);
    EXPECT_EQ(outcome_message(RunOutcome::replace_refused, Language::english).text,
              "Replacing the originals cannot be used together with skipping results that are up to date (--update).");
    EXPECT_EQ(outcome_message(RunOutcome::replace_refused, Language::german).caption, "Achtung!");
}

TEST_P(ResizeRunTest, AFolderNameOrPrefixIsOnePlainName)
{
    // --folder .. put the result of top/sub/a.png over top/a.png; "/" and
    // longer paths lead anywhere. Nothing is collected, nothing written.
    put(dir, "top/a.png", "4 4 1");
    put(dir, "top/sub/a.png", "4 4 2");
    RunSettings s = settings();
    s.source_folder = dir.folder() + "top/";
    s.include_subfolders = true;
    // A good run comes first, so that there is a list of two files and a tree to hold the refused
    // starts against.
    ASSERT_EQ(run.start(s), RunOutcome::completed);
    const auto before = tree(dir);
    // The rule is the same for both modes, though a prefix is only the start of a file name: with
    // a slash it would still lead into another folder.
    for (const OutputMode mode : {OutputMode::new_folder, OutputMode::prefix}) {
        for (const char* name : {".", "..", "/", "../..", "../../..", "a/b", "/tmp", "Neu/"}) {
            s.output_mode = mode;
            s.name_text = name;
            EXPECT_EQ(run.start(s), RunOutcome::folder_name_not_plain) << name;
            EXPECT_EQ(run.file_list().size(), 2u);  // still the list of the run before
        }
    }
    // None of the sixteen refused starts has written or removed anything.
    EXPECT_EQ(tree(dir), before);
    EXPECT_EQ(outcome_message(RunOutcome::folder_name_not_plain, Language::english).text,
              "The name of the new directory or the prefix must not contain \"/\" and must not be \".\" or \"..\".");
    EXPECT_EQ(outcome_message(RunOutcome::folder_name_not_plain, Language::german).text,
              "Der Name des neuen Verzeichnisses oder das Präfix darf kein \"/\" enthalten und nicht \".\" oder "
              "\"..\" sein.");
    EXPECT_EQ(outcome_message(RunOutcome::folder_name_not_plain, Language::german).caption, "Achtung!");

    // Dots within a name are a name like any other.
    s.output_mode = OutputMode::new_folder;
    // Only the exact names "." and ".." are special to the file system, so three dots make an
    // ordinary folder.
    s.name_text = "...";
    EXPECT_EQ(run.start(s), RunOutcome::completed);
    EXPECT_EQ(content(dir, "top/.../a.png"), "2 2 1");
}

TEST_P(ResizeRunTest, NoResultIsWrittenOverAnotherSource)
{
    // top/sub/Neu/a.png is another name of the source top/a.png, as a hard
    // link or a mount can make it: the result of top/sub/a.png would replace it.
    put(dir, "top/a.png", "4 4 1");
    put(dir, "top/sub/a.png", "4 4 2");
    std::filesystem::create_directory(dir.path() / "top/sub/Neu");
    // After this, writing the result of top/sub/a.png in place would change the original
    // top/a.png, though no path in the list looks like it.
    std::filesystem::create_hard_link(dir.path() / "top/a.png", dir.path() / "top/sub/Neu/a.png");
    RunSettings s = settings();
    // Both sources are named, so the order is fixed: top/a.png is done first and its result must
    // stand although the second is refused.
    s.sources = {dir.file("top/a.png"), dir.file("top/sub/a.png")};
    s.keep_going = true;
    s.language = Language::english;
    EXPECT_EQ(run.start(s), RunOutcome::completed_with_failures);
    ASSERT_EQ(run.failures().size(), 1u);
    const FileFailure& refused = run.failures().front();
    EXPECT_EQ(refused.path, dir.file("top/sub/a.png"));
    // The cause for another source's file is the same kind of error as for a file's own source,
    // but the text also names the source that would be lost.
    EXPECT_EQ(refused.error.cause(), make_error_code(EngineFailure::overwrites_source));
    EXPECT_EQ(failure_text(refused.error, s.language), "The result of " + dir.file("top/sub/a.png") + " would overwrite the original " +
                                   dir.file("top/a.png") + ": " + dir.file("top/sub/Neu/a.png"));
    EXPECT_EQ(content(dir, "top/a.png"), "4 4 1");
    EXPECT_EQ(content(dir, "top/Neu/a.png"), "2 2 1");

    // Without keep_going the same refusal ends the run as an exception, and the original must
    // still be untouched.
    s.keep_going = false;
    s.language = Language::german;
    EXPECT_EQ(failure(s), "Das Ergebnis von " + dir.file("top/sub/a.png") + " würde das Original " +
                              dir.file("top/a.png") + " überschreiben: " + dir.file("top/sub/Neu/a.png"));
    EXPECT_EQ(content(dir, "top/a.png"), "4 4 1");
}

TEST_P(ResizeRunTest, AResultReplacesOnlyAFileThisProgramWrote)
{
    // What lies at the result's name of x.png: Neu/x.png without sub-folders,
    // or klein_x.jpg with the prefix klein and every result a JPEG.
    enum class Existing { users_file, dangling_link, link_to_result, earlier_result, listed_result, listed_then_changed };
    // One kind of file in the way, with whether a run without overwrite may replace it. With
    // overwrite all six may be replaced.
    struct Case {
        const char* what;
        Existing existing;
        bool replaced;  // without overwrite
    };
    const Case cases[] = {
        {"the user's own file", Existing::users_file, false},
        {"a link that leads nowhere", Existing::dangling_link, false},
        {"a link to a result", Existing::link_to_result, false},
        {"a result with the attribute", Existing::earlier_result, true},
        {"a result on the folder's list", Existing::listed_result, true},
        {"a listed name that holds another file now", Existing::listed_then_changed, false},
    };
    // 24 combinations: two modes, six kinds of file and overwrite off or on. Each gets a fresh
    // folder, because records and lists from one would decide the next.
    for (const bool prefix : {false, true}) {
        for (const Case& c : cases) {
            for (const bool overwrite : {false, true}) {
                SCOPED_TRACE(std::string(c.what) + (prefix ? ", prefix" : ", folder") + (overwrite ? ", overwrite" : ""));
                TempDir here;
                put(here, "x.png", "4 4 1");
                // A second source whose result has nothing in its way; it shows that a refusal
                // concerns one file only.
                put(here, "y.png", "4 4 2");
                const std::string name = prefix ? "klein_x.jpg" : "Neu/x.png";
                const std::string folder = prefix ? here.folder() : here.file("Neu");
                std::filesystem::create_directories(folder);
                // In prefix mode this is the source folder itself, otherwise Neu. The calls below
                // take the open folder and a bare name, not a path.
                const OpenFolder open(folder, OpenFolder::Links::follow);
                const std::string base = std::filesystem::path(name).filename().string();
                switch (c.existing) {
                case Existing::users_file: put(here, name, "mine"); break;
                case Existing::dangling_link: std::filesystem::create_symlink("gone.png", here.path() / name); break;
                case Existing::link_to_result:
                    // The target is a true result, but the link to it was not made by the program.
                    // What counts is the entry at the result's name, not where it leads.
                    ASSERT_TRUE(write_file_atomically(open, "other.png", std::vector<std::uint8_t>{'r'}, "other.png"));
                    std::filesystem::create_symlink("other.png", here.path() / name);
                    break;
                case Existing::earlier_result:
                    // The last argument is the source's name, which is recorded with the file and
                    // makes it a result for later runs.
                    ASSERT_TRUE(write_file_atomically(open, base, std::vector<std::uint8_t>{'r'}, "x.png"));
                    break;
                case Existing::listed_result:
                case Existing::listed_then_changed:
                    put(here, name, "mine");
                    // Lists a file that has no record of its own, the other way in which a result
                    // is recognised.
                    list_result(open, base);
                    // The new text is longer than the one that was listed, so the name is still on
                    // the list but the file is no longer the one meant.
                    if (c.existing == Existing::listed_then_changed)
                        put(here, name, "mine, longer");
                    break;
                }
                RunSettings s = settings();
                s.source_folder = here.folder();
                s.keep_going = true;
                s.overwrite = overwrite;
                s.language = Language::english;
                // Here the results lie among the sources. Taking only png files as sources keeps
                // the klein_x.jpg put there from being resized as well.
                if (prefix) {
                    s.output_mode = OutputMode::prefix;
                    s.name_text = "klein";
                    s.result_format = "jpg";
                    s.types.all = false;
                    s.types.choose(1);  // png
                }
                const bool replaced = overwrite || c.replaced;
                ASSERT_EQ(run.start(s), replaced ? RunOutcome::completed : RunOutcome::completed_with_failures);
                // The run goes on to the next source either way.
                EXPECT_EQ(content(here, prefix ? "klein_y.jpg" : "Neu/y.png"), "2 2 2");
                if (replaced) {
                    // The link itself has been replaced by a regular file. Had the run written
                    // through it, the entry would still be a link.
                    EXPECT_FALSE(std::filesystem::is_symlink(here.path() / name));
                    EXPECT_EQ(content(here, name), "2 2 1");
                    continue;
                }
                ASSERT_EQ(run.failures().size(), 1u);
                const FileFailure& refused = run.failures().front();
                EXPECT_EQ(refused.path, here.file("x.png"));
                EXPECT_EQ(refused.error.cause(), make_error_code(EngineFailure::result_not_ours));
                EXPECT_EQ(failure_text(refused.error, Language::english),
                          "The result of " + here.file("x.png") + " would replace " + here.file(name) +
                              ", which this program did not write");
                // A refused entry must be left as it was: a link stays a link, a file stays a
                // file. Only files are read back, as one of the links leads nowhere.
                const bool link = c.existing == Existing::dangling_link || c.existing == Existing::link_to_result;
                EXPECT_EQ(std::filesystem::is_symlink(here.path() / name), link);
                if (!link) {
                    // The first four characters are the same for "mine" and "mine, longer", so one
                    // check serves both kinds of user file.
                    EXPECT_EQ(content(here, name).substr(0, 4), "mine");
                }
            }
        }
    }
}

TEST_P(ResizeRunTest, AResultFolderThatIsALinkIsNeverFollowed)
{
    // An unpacked archive carries dl/Neu -> ../precious.
    put(dir, "dl/IMG_0001.png", "4 4 1");
    put(dir, "precious/IMG_0001.png", "8 8 9");
    // The target is read from dl, so results written to dl/Neu would land in precious, over a
    // picture of the same name.
    std::filesystem::create_directory_symlink("../precious", dir.path() / "dl/Neu");
    put(dir, "dl/b.png", "4 4 2");
    RunSettings s = settings();
    s.source_folder = dir.folder() + "dl/";
    s.language = Language::english;
    // The two sources share the refused folder, so neither precious/IMG_0001.png may change nor
    // precious/b.png appear.
    EXPECT_EQ(failure(s), "The result folder is a symbolic link and is not used: " + dir.file("dl/Neu"));
    EXPECT_EQ(failure_cause(s), make_error_code(EngineFailure::result_folder_is_link));
    EXPECT_EQ(content(dir, "precious/IMG_0001.png"), "8 8 9");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "precious/b.png"));

    // A link that leads nowhere, or back to the sources, is refused alike.
    for (const char* target : {"missing", "."}) {
        std::filesystem::remove(dir.path() / "dl/Neu");
        // Both targets are seen from dl: the first is dl/missing, which must not be created
        // through the link, and the second is dl itself, where results would hit their own
        // sources.
        std::filesystem::create_directory_symlink(target, dir.path() / "dl/Neu");
        s.language = Language::german;
        EXPECT_EQ(failure(s), "Der Ergebnisordner ist eine symbolische Verknüpfung und wird nicht benutzt: " +
                                  dir.file("dl/Neu"))
            << target;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "dl/missing"));
    EXPECT_EQ(content(dir, "dl/IMG_0001.png"), "4 4 1");

    // A result file that is a link is none of our results; where any file
    // may be replaced, it is replaced as a link, and where it leads is left alone.
    std::filesystem::remove(dir.path() / "dl/Neu");
    // A real folder now, so the only link left is the result file's name.
    std::filesystem::create_directory(dir.path() / "dl/Neu");
    std::filesystem::create_symlink("../../precious/IMG_0001.png", dir.path() / "dl/Neu/IMG_0001.png");
    EXPECT_EQ(failure_cause(s), make_error_code(EngineFailure::result_not_ours));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "dl/Neu/IMG_0001.png"));
    // Permission to replace covers the entry in dl/Neu and not the file it points to, which the
    // last line checks.
    s.overwrite = true;
    EXPECT_EQ(run.start(s), RunOutcome::completed);
    EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / "dl/Neu/IMG_0001.png"));
    EXPECT_EQ(content(dir, "dl/Neu/IMG_0001.png"), "2 2 1");
    EXPECT_EQ(content(dir, "precious/IMG_0001.png"), "8 8 9");
}

TEST_P(ResizeRunTest, AnOriginalInAFolderNamedLikeTheResultFolderIsASource)
{
    // Bilder/Neu/x.png is an original, not an old result of Bilder/x.png.
    put(dir, "Bilder/x.png", "4 4 1");
    put(dir, "Bilder/Neu/x.png", "8 8 2");
    RunSettings s = settings();
    s.source_folder = dir.folder() + "Bilder/";
    s.include_subfolders = true;
    s.keep_going = true;
    s.language = Language::english;
    // The second round starts with a result already in Bilder/Neu/Neu. The list must still hold
    // two files and the failure must be the same.
    for (int again = 0; again < 2; ++again) {
        EXPECT_EQ(run.start(s), RunOutcome::completed_with_failures);
        EXPECT_EQ(run.file_list().size(), 2u) << "run " << again;
        ASSERT_EQ(run.failures().size(), 1u);
        // The result of Bilder/x.png would go exactly where the other original lies. That one is
        // refused, while the original in Neu is resized into Neu/Neu, from 8 × 8 to 4 × 4.
        EXPECT_EQ(failure_text(run.failures().front().error, s.language), "The result of " + dir.file("Bilder/x.png") +
                                                      " would overwrite the original " + dir.file("Bilder/Neu/x.png") +
                                                      ": " + dir.file("Bilder/Neu/x.png"));
        EXPECT_EQ(content(dir, "Bilder/Neu/x.png"), "8 8 2");
        EXPECT_EQ(content(dir, "Bilder/Neu/Neu/x.png"), "4 4 2");
        // Two originals and one result, after the second round too.
        EXPECT_EQ(tree(dir).size(), 3u);
    }
    // The record is the source's name, outside the picture's bytes.
    char record[64] = {};
    // The attribute holds 5 bytes, the length of "x.png", with no terminating zero. The buffer was
    // zeroed, so it can be compared as a string afterwards.
    ASSERT_EQ(::getxattr(dir.file("Bilder/Neu/Neu/x.png").c_str(), result_attribute, record, sizeof record), 5);
    EXPECT_STREQ(record, "x.png");
    // With a size of 0 the call only asks for the length, and a negative answer means that the
    // attribute is not there: the original was never marked.
    EXPECT_LT(::getxattr(dir.file("Bilder/Neu/x.png").c_str(), result_attribute, nullptr, 0), 0);

    // A copy that keeps no record is an original again.
    std::filesystem::copy_file(dir.path() / "Bilder/Neu/Neu/x.png", dir.path() / "Bilder/copy.png");
    EXPECT_EQ(run.start(s), RunOutcome::completed_with_failures);
    EXPECT_EQ(run.file_list().size(), 3u);
    // The copied 4 × 4 result is now halved to 2 × 2, as any original would be.
    EXPECT_EQ(content(dir, "Bilder/Neu/copy.png"), "2 2 2");
}

TEST_P(ResizeRunTest, TemporaryFilesOfAKilledRunAreRemovedWhereTheRunWrites)
{
    put(dir, "a.png", "4 4 1");
    put(dir, "sub/b.png", "4 4 2");
    // The exact pattern is ".fv-", sixteen lower-case hexadecimal digits and ".tmp". Each name in
    // the list below breaks it in one way, or fits it but is too new or lies in a folder this run
    // does not write to.
    const std::string stale = "Neu/.fv-0123456789abcdef.tmp";
    // Not the program's exact pattern, or not older than the run: left alone.
    const std::vector<std::string> kept{"Neu/.fv-0123456789ABCDEF.tmp", "Neu/.fv-0123.tmp",
                                        "Neu/.fv-0123456789abcdef.tmp.jpg", "Neu/x.fv-0123456789abcdef.tmp",
                                        "Neu/.fv-fedcba9876543210.tmp", "sub/Neu/.fv-0123456789abcdef.tmp"};
    // Old enough for removal, so that the files with a wrong name are kept because of the name and
    // not the age.
    const timespec old_times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    for (const std::string& name : kept) {
        put(dir, name, "kept");
        ASSERT_EQ(::utimensat(AT_FDCWD, dir.file(name).c_str(), old_times, 0), 0);
    }
    const timespec future[2] = {{4'000'000'000, 0}, {4'000'000'000, 0}};
    // This name fits the pattern, so its time, later than the start of the run, is the only thing
    // that protects it. Another running job could own such a file.
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("Neu/.fv-fedcba9876543210.tmp").c_str(), future, 0), 0);
    put(dir, stale, "a whole picture, half written");
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.file(stale).c_str(), old_times, 0), 0);
    // A link of that name is not the program's file either.
    std::filesystem::create_symlink("../a.png", dir.path() / "Neu/.fv-00000000deadbeef.tmp");

    EXPECT_EQ(run.start(settings()), RunOutcome::completed);  // sub/Neu is not written without sub-folders
    EXPECT_FALSE(std::filesystem::exists(dir.path() / stale));
    // Content is compared and not just presence, so a file emptied or written anew would be
    // noticed as well.
    for (const std::string& name : kept)
        EXPECT_EQ(content(dir, name), "kept") << name;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "Neu/.fv-00000000deadbeef.tmp"));
    EXPECT_EQ(content(dir, "a.png"), "4 4 1");
}

TEST_P(ResizeRunTest, UpdateRedoesAnEmptyOrUnreadableResult)
{
    put(dir, "a.png", "4 4 1");
    RunSettings s = settings();
    s.update = true;
    EXPECT_EQ(run.start(s), RunOutcome::completed);
    // The control for what follows: an intact result is skipped, so a later redo must come from
    // the change made to it.
    EXPECT_EQ(run.start(s), RunOutcome::up_to_date);

    // Left by a full disk or a killed copy: empty, and newer than its source.
    const timespec future[2] = {{4'000'000'000, 0}, {4'000'000'000, 0}};
    put(dir, "Neu/a.png", "");
    // A time far ahead makes the empty file newer than its source. A check of times alone would
    // call it up to date.
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("Neu/a.png").c_str(), future, 0), 0);
    EXPECT_EQ(run.start(s), RunOutcome::completed);
    EXPECT_EQ(run.up_to_date(), 0u);
    EXPECT_EQ(content(dir, "Neu/a.png"), "2 2 1");

    if (::geteuid() != 0) {  // root reads whatever the bits say
        // The redo has just written a good result, so it is made newer again before its read
        // permission is taken away.
        ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("Neu/a.png").c_str(), future, 0), 0);
        ::chmod(dir.file("Neu/a.png").c_str(), 0200);
        // The exact outcome is left open; what matters is that a result which cannot be read is
        // not counted as done.
        EXPECT_NE(run.start(s), RunOutcome::up_to_date);
    }
}

TEST_P(ResizeRunTest, UpdateTakesNoFileOfTheUsersForAResult)
{
    // Newer than its source, but never written by the run: not done, and not replaced.
    put(dir, "a.png", "4 4 1");
    put(dir, "Neu/a.png", "mine");
    const timespec future[2] = {{4'000'000'000, 0}, {4'000'000'000, 0}};
    // By its time alone this file would pass as a finished result, so only the missing record can
    // make the run reject it.
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("Neu/a.png").c_str(), future, 0), 0);
    RunSettings s = settings();
    s.update = true;
    s.keep_going = true;
    // The source is neither skipped nor resized: it counts as a failure, so the user learns that
    // no result was made.
    EXPECT_EQ(run.start(s), RunOutcome::completed_with_failures);
    EXPECT_EQ(run.up_to_date(), 0u);
    ASSERT_EQ(run.failures().size(), 1u);
    EXPECT_EQ(run.failures().front().error.cause(), make_error_code(EngineFailure::result_not_ours));
    EXPECT_EQ(content(dir, "Neu/a.png"), "mine");
}

TEST_P(ResizeRunTest, EmptySources)
{
    put(dir, "empty.bmp", "0 0 0");
    // A percentage of nothing is still nothing, so an empty picture passes through. A fixed length
    // is different: its scale is that length divided by the source's width, here 0, and the run
    // reports this as an error.
    EXPECT_EQ(run.start(settings()), RunOutcome::completed);
    EXPECT_EQ(content(dir, "Neu/empty.bmp"), "0 0 0");
    RunSettings s = settings();
    s.size = Lengths{800, std::nullopt};
    EXPECT_EQ(failure(s), "Division by zero");
    EXPECT_EQ(failure_cause(s), make_error_code(EngineFailure::division_by_zero));
}

TEST_P(ResizeRunTest, ObserverSeesEveryFileInOrderFromTheCallingThread)
{
    for (int i = 0; i < 9; ++i)
        put(dir, std::to_string(i) + ".png", i == 3 ? "40 40 1" : "4 4 1");
    // Writes down every call as text, so that one comparison checks the order, the indexes and the
    // byte counts together.
    struct Recorder : RunObserver {
        std::vector<std::string> events;
        // Set when the observer is built, on the test's thread, which is also the one that calls
        // start(). Because calls come from that thread alone, an observer needs no lock.
        std::thread::id thread = std::this_thread::get_id();
        bool other_thread = false;
        void file_started(std::size_t index, std::size_t count, const std::string&) override
        {
            events.push_back("start " + std::to_string(index) + "/" + std::to_string(count));
            other_thread |= std::this_thread::get_id() != thread;
        }
        void result_written(std::size_t index, std::uint64_t source_bytes, std::uint64_t result_bytes) override
        {
            events.push_back("bytes " + std::to_string(index) + ": " + std::to_string(source_bytes) + " " +
                             std::to_string(result_bytes));
        }
        void file_finished(std::size_t index, std::size_t, const std::string& path) override
        {
            events.push_back("done " + std::to_string(index));
            other_thread |= std::this_thread::get_id() != thread;
            // A file may be reported as finished only once its result stands under its final name.
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(path).parent_path() / "Neu" /
                                                std::filesystem::path(path).filename()));
        }
    } observer;
    EXPECT_EQ(run.start(settings(), &observer), RunOutcome::completed);
    std::vector<std::string> expected;
    // The three events of one file follow each other without those of another in between, even
    // when four workers have several files in hand.
    for (int i = 0; i < 9; ++i) {
        expected.push_back("start " + std::to_string(i) + "/9");
        // "40 40 1" becomes "20 20 1"; "4 4 1" becomes "2 2 1".
        expected.push_back("bytes " + std::to_string(i) + (i == 3 ? ": 7 7" : ": 5 5"));
        expected.push_back("done " + std::to_string(i));
    }
    EXPECT_EQ(observer.events, expected);
    EXPECT_FALSE(observer.other_thread);
}

TEST_P(ResizeRunTest, StopLeavesOnlyWholeResults)
{
    for (int i = 0; i < 9; ++i)
        put(dir, std::to_string(i) + ".png", "4 4 1");
    // Asks to stop from the third finished file on. The run has to ask again before each further
    // result, or a fourth would be written.
    struct StopAfterThree : RunObserver {
        int finished = 0;
        void file_finished(std::size_t, std::size_t, const std::string&) override { ++finished; }
        bool stop_requested() override { return finished == 3; }
    } observer;
    EXPECT_EQ(run.start(settings(), &observer), RunOutcome::stopped);
    const auto files = tree(dir);
    // Workers may have prepared more than three results by then, but what was not yet reported as
    // finished must leave no file behind.
    EXPECT_EQ(files.size(), 12u);  // nine sources, three results, no temporary file
    // Every result must be complete and every source unchanged, whichever three files came first
    // in the list.
    for (const auto& [name, text] : files)
        EXPECT_TRUE(name.starts_with("Neu/") ? text == "2 2 1" : text == "4 4 1") << name;
    EXPECT_EQ(outcome_message(RunOutcome::stopped, Language::english).text,
              "The run was cancelled. Images already resized are kept.");
}

TEST_P(ResizeRunTest, PixelLimitRefusesHugePicturesAndBoundsThoseInWork)
{
    RunSettings s = settings();
    // A picture of 1000 × 600 has 0.6 megapixels and fits; two together have 1.2 and do not. With
    // four workers some must therefore wait for room.
    s.max_megapixels = 1;
    s.language = Language::german;
    // Each fits alone, no two together: the run waits instead of failing.
    for (int i = 0; i < 6; ++i)
        put(dir, std::to_string(i) + ".png", "1000 600 7");
    EXPECT_EQ(run.start(s), RunOutcome::completed);
    EXPECT_EQ(content(dir, "Neu/5.png"), "500 300 7");

    put(dir, "9.png", "2000 1000 7");
    // 2000 × 1000 is 2 megapixels, more than the whole limit, so waiting could never help and the
    // file is refused. The text gives the size and the limit.
    EXPECT_EQ(failure(s), "Das Bild ist zu groß: 2000 x 1000 Pixel, mehr als 1 Megapixel");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Neu/9.png"));
}

// Notes the order in which files are decoded. Every other file waits (a
// while, at most) for the one expected first, so that a worker that took it
// and was then held up by a busy machine still opens it first; a scheduler
// that hands it out late is seen all the same.
class RecordingCodec final : public ImageCodec {
public:
    // Owned by the test and shared by reference, so it must outlive the run. The mutex guards
    // order; expected_first is set before the run starts and only read afterwards.
    struct Record {
        std::string expected_first;
        std::vector<std::string> order;
        std::mutex mutex;
        std::condition_variable opened;
    };

    explicit RecordingCodec(Record& record) : record_(record) {}
    std::unique_ptr<ImageReader> open(std::span<const std::uint8_t> file, const DecodeLimits& limits) const override
    {
        {
            std::unique_lock lock(record_.mutex);
            const std::string content(file.begin(), file.end());
            // Waiting releases the mutex, so the worker with the expected file can get in and note
            // itself. After ten seconds the others go on anyway, so a wrong order fails the test
            // instead of hanging it.
            if (content != record_.expected_first)
                record_.opened.wait_for(lock, std::chrono::seconds(10), [&] {
                    return std::find(record_.order.begin(), record_.order.end(), record_.expected_first) !=
                           record_.order.end();
                });
            record_.order.push_back(content);
        }
        // Wakes every waiting worker, since each has to look again whether the expected file has
        // been noted.
        record_.opened.notify_all();
        // A temporary codec is enough, because the reader it returns copies what it needs and does
        // not refer back to the codec.
        return FakeCodec().open(file, limits);
    }
    void encode(const TBitmap& raster, const std::any& carried, const EncodeOptions& options,
                ByteSink& sink) const override
    {
        FakeCodec().encode(raster, carried, options, sink);
    }

private:
    Record& record_;
};

TEST(ResizeRunOrder, WithSeveralWorkersTheLargestFileWithinReachStartsFirst)
{
    TempDir dir;
    for (int i = 0; i < 5; ++i)
        put(dir, std::to_string(i) + ".png", "4 4 1");
    // The trailing spaces make the file much larger in bytes than the others without changing what
    // it decodes to. It must be the only file with this content, as files are recognised by
    // content here.
    const std::string large = "8 8 1                                                                        ";
    put(dir, "large.png", large);
    RecordingCodec::Record record;
    record.expected_first = large;
    const FormatTable table{{.name = "png", .extensions = {".png"}, .create = [&](const CodecContext&) {
                                 return std::make_unique<RecordingCodec>(record);
                             }}};
    ResizeRun run(table);
    RunSettings settings;
    settings.source_folder = dir.folder();
    // Two workers are the fewest with which files may be taken out of list order.
    settings.jobs = 2;
    EXPECT_EQ(run.start(settings), RunOutcome::completed);
    // Six files, each opened exactly once; then the first to be opened must be the large one.
    ASSERT_EQ(record.order.size(), 6u);
    EXPECT_EQ(record.order[0], large);
    EXPECT_EQ(content(dir, "Neu/large.png"), "4 4 1");
}

TEST_P(ResizeRunTest, KeepGoingSkipsFailingFilesAndListsThem)
{
    for (int i = 0; i < 9; ++i)
        put(dir, numbered(i), i == 3 ? "garbage" : i == 6 ? "4 4 13" : "4 4 " + std::to_string(i));
    // Leaves out file_started, so each file gives a single event here, either done or failed.
    struct Recorder : RunObserver {
        std::vector<std::string> events;
        std::thread::id thread = std::this_thread::get_id();
        bool other_thread = false;
        void file_finished(std::size_t index, std::size_t, const std::string&) override
        {
            events.push_back("done " + std::to_string(index));
        }
        void file_failed(std::size_t index, std::size_t count, const FileFailure& failure) override
        {
            events.push_back("failed " + std::to_string(index) + "/" + std::to_string(count) + " " +
                             std::filesystem::path(failure.path).filename().string() + " " + failure.error.what());
            other_thread |= std::this_thread::get_id() != thread;
        }
    } observer;
    RunSettings s = settings();
    s.keep_going = true;
    // Failures do not throw under keep_going. They are collected, and the outcome alone tells the
    // caller to look at them.
    EXPECT_EQ(run.start(s, &observer), RunOutcome::completed_with_failures);

    // Every other file has its result; the two that failed have none.
    for (int i = 0; i < 9; ++i) {
        const bool failed = i == 3 || i == 6;
        EXPECT_EQ(std::filesystem::exists(dir.path() / "Neu" / numbered(i)), !failed) << i;
        if (!failed) {
            EXPECT_EQ(content(dir, "Neu/" + numbered(i)), "2 2 " + std::to_string(i));
        }
    }
    // A codec's own texts read alike in every language.
    using Shown = std::tuple<std::string, std::error_code, std::string>;
    const std::vector<Shown> expected_failures = {
        {dir.file(numbered(3)), fake_cause(FakeFailure::not_valid), "Fake image is not valid"},
        {dir.file(numbered(6)), fake_cause(FakeFailure::encoding), "Fake encoding failed"}};
    // A copy, since it is sorted by path below, once its original order has been checked.
    std::vector<FileFailure> failures = run.failures();
    // Reported in list order, which is the folder's own order.
    const FileList& files = run.file_list();
    // Finds a failure's place in the run's list, the order in which failures have to be reported.
    const auto position = [&](const FileFailure& f) {
        return std::find_if(files.begin(), files.end(), [&](const FileEntry& e) { return e.path == f.path; }) -
               files.begin();
    };
    EXPECT_TRUE(std::is_sorted(failures.begin(), failures.end(),
                               [&](const FileFailure& a, const FileFailure& b) { return position(a) < position(b); }));
    // The folder's order can differ between machines, so the failures are put in order of path,
    // which is how the expected ones are written.
    std::sort(failures.begin(), failures.end(), [](const FileFailure& a, const FileFailure& b) { return a.path < b.path; });
    std::vector<Shown> shown;
    for (const FileFailure& f : failures)
        shown.emplace_back(f.path, f.error.cause(), failure_text(f.error, Language::german));
    EXPECT_EQ(shown, expected_failures);
    EXPECT_EQ(std::count_if(observer.events.begin(), observer.events.end(),
                            [](const std::string& e) { return e.starts_with("failed "); }),
              2);
    // Nine files and nine events: seven done and two failed, none reported twice or passed over.
    EXPECT_EQ(observer.events.size(), 9u);
    EXPECT_FALSE(observer.other_thread);
    EXPECT_EQ(outcome_message(RunOutcome::completed_with_failures, Language::english).text,
              "Some images could not be resized. All others have been resized.");
    EXPECT_EQ(outcome_message(RunOutcome::completed_with_failures, Language::german).caption, "Fertig, mit Fehlern");

    // The next run starts with an empty list.
    std::filesystem::remove(dir.path() / numbered(3));
    std::filesystem::remove(dir.path() / numbered(6));
    // With the two bad files gone the same settings complete, and the failures of the run before
    // must not show up again.
    EXPECT_EQ(run.start(s), RunOutcome::completed);
    EXPECT_TRUE(run.failures().empty());
}

TEST_P(ResizeRunTest, FilesReadOnlyInPartAreWrittenAndToldToTheObserver)
{
    for (int i = 0; i < 6; ++i)
        put(dir, numbered(i), i == 1 || i == 4 ? "4 4 1 cut" : i == 3 ? "4 4 13 cut" : "4 4 1");
    struct Recorder : RunObserver {
        std::vector<std::string> events;
        void file_remarked(std::size_t index, std::size_t count, const FileRemark& remark) override
        {
            // On another remark this returns from the callback at once, so the event is missing
            // from the list as well.
            ASSERT_EQ(remark.remark, Remark::read_in_part);
            events.push_back("in part " + std::to_string(index) + "/" + std::to_string(count) + " " +
                             std::filesystem::path(remark.path).filename().string());
        }
        void file_finished(std::size_t index, std::size_t, const std::string&) override
        {
            events.push_back("done " + std::to_string(index));
        }
    } observer;
    RunSettings s = settings();
    s.keep_going = true;
    EXPECT_EQ(run.start(s, &observer), RunOutcome::completed_with_failures);
    // The one whose result failed has nothing written to tell of.
    const std::vector<std::string> expected{"done 0", "in part 1/6 " + numbered(1), "done 1", "done 2",
                                            "in part 4/6 " + numbered(4), "done 4", "done 5"};
    EXPECT_EQ(observer.events, expected);
    EXPECT_EQ(content(dir, "Neu/" + numbered(4)), "2 2 1");
    // Texts are checked on made-up remarks, without a run, because the fake format has no
    // animations that could cause the second one.
    const struct {
        FileRemark remark;
        Language language;
        const char* line;
    } lines[] = {
        {{"/b/a.jpg", Remark::read_in_part}, Language::english, "/b/a.jpg: read only in part, the rest filled in."},
        {{"/b/a.jpg", Remark::read_in_part}, Language::german, "/b/a.jpg: nur zum Teil gelesen, der Rest aufgefüllt."},
        {{"/b/a.gif", Remark::one_frame}, Language::english,
         "/b/a.gif: an animation, of which only the first frame is kept: the result's format holds no animations."},
        {{"/b/a.gif", Remark::one_frame}, Language::german,
         "/b/a.gif: eine Animation, nur ihr erstes Bild behalten: das Format des Ergebnisses kennt keine Animationen."},
    };
    for (const auto& line : lines)
        EXPECT_EQ(remark_line(line.remark, line.language), line.line);
}

TEST_P(ResizeRunTest, KeepTimesGivesEachResultItsSourcesModificationTime)
{
    put(dir, "a.png", "4 4 1");
    // The first entry is the access time and the second the modification time. They differ, so
    // copying the wrong one would show.
    const timespec times[2] = {{1'000'000'000, 0}, {1'234'567'890, 500}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("a.png").c_str(), times, 0), 0);
    RunSettings s = settings();
    EXPECT_EQ(run.start(s), RunOutcome::completed);
    struct stat result {};
    ASSERT_EQ(::stat(dir.file("Neu/a.png").c_str(), &result), 0);
    // By default the result has the time at which it was written, which lies far from the
    // source's.
    EXPECT_NE(result.st_mtim.tv_sec, times[1].tv_sec);

    s.keep_times = true;
    EXPECT_EQ(run.start(s), RunOutcome::completed);
    ASSERT_EQ(::stat(dir.file("Neu/a.png").c_str(), &result), 0);
    EXPECT_EQ(result.st_mtim.tv_sec, times[1].tv_sec);
    // The odd 500 nanoseconds show that the time is carried over in full and not cut to whole
    // seconds.
    EXPECT_EQ(result.st_mtim.tv_nsec, times[1].tv_nsec);
}

// Runs that put each result in its source's place trash into a home of
// their own, named before the trash is first asked for it.
class ReplaceRun : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Made once for the suite and not per test, so that the variable names the same folder for
        // as long as any of these tests runs.
        home_ = std::make_unique<TempDir>();
        ::setenv("XDG_DATA_HOME", home_->path().c_str(), 1);
    }
    static void TearDownTestSuite() { home_.reset(); }

    RunSettings settings() const
    {
        RunSettings s;
        s.source_folder = dir.folder();
        s.replace = true;
        s.language = Language::english;
        return s;
    }
    // Reads the "files" folder of the trash, which holds the trashed files themselves. Before
    // anything has been trashed that folder may not exist, and the answer is an empty map.
    static std::map<std::string, std::string> trashed()
    {
        std::map<std::string, std::string> files;
        const std::filesystem::path folder = home_->path() / "Trash/files";
        if (std::filesystem::exists(folder)) {
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                const auto bytes = test::read_file(entry.path());
                files[entry.path().filename().string()] = {bytes.begin(), bytes.end()};
            }
        }
        return files;
    }

    TempDir dir;
    ResizeRun run{fake_codecs()};

private:
    static inline std::unique_ptr<TempDir> home_;
};

TEST_F(ReplaceRun, AnyEntryOfTheNewNameRefusesTheResultWhileTheOriginalIsInPlace)
{
    put(dir, "a.png", "4 4 1");
    put(dir, "notes.txt", "mine");
    // The result of a.png would be a.jpg, a new name beside the original, and that name is already
    // in use.
    RunSettings s = settings();
    s.result_format = "jpg";
    s.types.all = false;
    // Keeps a.jpg from being looked at as a source of its own.
    s.types.choose(1);  // png
    // One link leads nowhere and one to a file of the user's. A check that follows links would
    // take the first name for free.
    for (const char* target : {"nowhere.jpg", "notes.txt"}) {
        SCOPED_TRACE(target);
        std::filesystem::remove(dir.path() / "a.jpg");
        std::filesystem::create_symlink(target, dir.path() / "a.jpg");
        try {
            run.start(s);
            // Reached only if start() returns, because the run has to throw here whatever outcome
            // it might give.
            ADD_FAILURE() << "no failure";
        } catch (const Error& e) {
            EXPECT_EQ(e.cause(), make_error_code(EngineFailure::result_name_exists));
        }
        // Original, link and trash are all unchanged: the name is checked before the original is
        // moved away, or a refusal would leave the user without the picture in its place.
        EXPECT_EQ(content(dir, "a.png"), "4 4 1");
        EXPECT_EQ(std::filesystem::read_symlink(dir.path() / "a.jpg"), target);
        EXPECT_TRUE(trashed().empty());
    }
}

TEST_F(ReplaceRun, TheNextRunFinishesAReplacementThatAKilledRunLeft)
{
    // Killed after the original went to the trash, before the result took its name.
    put(dir, "a.png", "4 4 1");
    // A child process is used so that it can end in the middle of the replacement, as a killed run
    // would, while the test goes on.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const OpenFolder folder(dir.folder(), OpenFolder::Links::follow);
        // The callback is where the original is removed, after the result's bytes have been handed
        // over and before they get the name a.png. Leaving the process inside it stops the
        // replacement exactly there. _exit runs no destructors, so the child does not clean up the
        // folder it shares with the test.
        replace_file(folder, "a.png", "a.png", std::vector<std::uint8_t>{'2', ' ', '2', ' ', '1'}, false, [&] {
            move_to_trash(dir.file("a.png"));
            ::_exit(0);
        });
        ::_exit(1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Status 0 comes only from within the callback. The 1 after the call would mean that the
    // callback never ran, and the test would prove nothing.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The dangerous moment: the original is in the trash and nothing carries its name.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "a.png"));

    put(dir, "b.png", "4 4 2");
    // b.png is there so that the run has a source to work on and writes to this folder.
    EXPECT_EQ(run.start(settings()), RunOutcome::completed);
    // a.png holds "2 2 1" and not "1 1 1": the run put the finished result in place and did not
    // resize it a second time.
    EXPECT_EQ(tree(dir), (std::map<std::string, std::string>{{"a.png", "2 2 1"}, {"b.png", "2 2 2"}}));
    // The child inherited the variable that names the trash, so its original is found in the same
    // place as the one trashed by the second run.
    EXPECT_EQ(trashed(), (std::map<std::string, std::string>{{"a.png", "4 4 1"}, {"b.png", "4 4 2"}}));
}

// The suite runs once for each worker count. In test names the suffix is the position in the list
// and not the count itself, so "/1" is the run with four workers by default.
INSTANTIATE_TEST_SUITE_P(Jobs, ResizeRunTest, ::testing::ValuesIn(worker_counts()));

}  // namespace
}  // namespace fv
