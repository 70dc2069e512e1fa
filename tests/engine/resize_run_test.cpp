/*
 * Drives ResizeRun over real temporary folders with a fake text codec, so that finding files,
 * naming results, refusing, failing and stopping can be checked by reading short strings back. A
 * test puts source files into the folder, adjusts a copy of the default settings, starts the run
 * and then looks at its outcome, its file list or the files left behind. Refusals come back as a
 * RunOutcome, while failures during the work are thrown as Error, which the fixture turns into
 * text for comparison.
 */
#include "engine/resize_run.h"

#include "platform/errors.h"
#include "platform/file_io.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <sys/stat.h>

namespace fv {
namespace {

using test::TempDir;

// A stand-in format so the run is tested apart from the real codecs: the file
// holds "width height value" and decodes to a flat grey raster.
class FakeCodec final : public ImageCodec {
public:
    void decode(const std::string& path, TBitmap& raster) override
    {
        const std::vector<std::uint8_t> bytes = read_whole_file(path);
        std::istringstream text(std::string(bytes.begin(), bytes.end()));
        int width = -1, height = -1, value = -1;
        if (!(text >> width >> height >> value))
            throw Error("Fake image is not valid");
        raster.allocate(PixelFormat::bits24, width, height);
        // Each of the three channels gets the same value, so encode can recover it from the blue
        // of a single pixel.
        for (std::int32_t y = 0; y < height; ++y)
            std::memset(raster.row(y), value, static_cast<std::size_t>(width) * 3);
    }
    void encode(const TBitmap& raster, const std::string& path) override
    {
        // The output is opened before the name is checked, so a failed encoding has already
        // created an empty file. EncodingFailureLeavesTheCreatedOutput depends on this order.
        OutputFile file(path);
        if (path.find("enc-fails") != std::string::npos)
            throw Error("Fake encoding failed");
        // An empty raster has no pixel to ask, so its value is written as 0.
        const int value = raster.empty() ? 0 : raster.pixel(0, 0).blue;
        const std::string text =
            std::to_string(raster.width()) + " " + std::to_string(raster.height()) + " " + std::to_string(value);
        file.write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
        file.close();
    }
};

const CodecTable& fake_codecs()
{
    // One factory serves all five extensions. The table is static, so it outlives every fixture
    // that is handed it.
    static const CodecTable table{
        {{".jpg", ".jpeg", ".png", ".gif", ".bmp"}, [](const CodecContext&) { return std::make_unique<FakeCodec>(); }},
    };
    return table;
}

void put(const TempDir& dir, const std::string& name, const std::string& text)
{
    test::write_file(dir.path() / name, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

std::string content(const TempDir& dir, const std::string& name)
{
    const auto bytes = test::read_file(dir.path() / name);
    return {bytes.begin(), bytes.end()};
}

class ResizeRunTest : public ::testing::Test {
protected:
    RunSettings settings() const
    {
        RunSettings s;
        s.source_folder = dir.folder();
        return s;
    }
    // Gives the message of the Error that ended the run. A run that returns any outcome, even a
    // refusal, gives "no failure", so a comparison with an expected message then fails.
    std::string failure(const RunSettings& s)
    {
        try {
            run.start(s);
        } catch (const Error& e) {
            return e.what();
        }
        return "no failure";
    }

    // Declared before run, so the folder is still there when run is destroyed.
    TempDir dir;
    ResizeRun run{fake_codecs()};
};

TEST_F(ResizeRunTest, ResizesEveryFileIntoTheNewFolder)
{
    put(dir, "a.jpg", "8 6 100");
    put(dir, "sub/b.bmp", "4 4 50");
    RunSettings s = settings();
    s.include_subfolders = true;
    EXPECT_EQ(run.start(s), RunOutcome::completed);
    EXPECT_EQ(content(dir, "Neu/a.jpg"), "4 3 100");
    EXPECT_EQ(content(dir, "sub/Neu/b.bmp"), "2 2 50");
    EXPECT_EQ(run.file_list().size(), 2u);

    // A second run also finds the first run's results and nests a level deeper.
    EXPECT_EQ(run.start(s), RunOutcome::completed);
    // The first result, 4 by 3, is now a source itself: halving gives 2 by 1, with 1.5 rounded
    // down. The list grows to the two originals and their two results.
    EXPECT_EQ(content(dir, "Neu/Neu/a.jpg"), "2 1 100");
    EXPECT_EQ(run.file_list().size(), 4u);
}

TEST_F(ResizeRunTest, PrefixModeWritesBesideTheSource)
{
    put(dir, "a.png", "10 10 7");
    RunSettings s = settings();
    s.output_mode = OutputMode::prefix;
    s.name_text = "klein";
    // Only the X length is set, so Y follows in proportion, and a fixed length may enlarge: 10 by
    // 10 becomes 30 by 30.
    s.fixed_size = s.x_on = true;
    s.x_length = 30;
    EXPECT_EQ(run.start(s), RunOutcome::completed);
    EXPECT_EQ(content(dir, "klein_a.png"), "30 30 7");
    // An empty text is accepted as a prefix, leaving just the underscore, whereas as a folder name
    // it is refused with empty_folder_name.
    s.name_text = "";
    EXPECT_EQ(run.start(s), RunOutcome::completed);
    EXPECT_EQ(content(dir, "_a.png"), "30 30 7");
}

TEST_F(ResizeRunTest, UpperCaseExtensionsAreResizedUnderTheirOwnName)
{
    put(dir, "IMG_1.JPG", "4 4 9");
    EXPECT_EQ(run.start(settings()), RunOutcome::completed);
    EXPECT_EQ(content(dir, "Neu/IMG_1.JPG"), "2 2 9");
}

TEST_F(ResizeRunTest, PreCheckRefusesBeforeAnythingIsTouched)
{
    put(dir, "a.jpg", "4 4 9");
    RunSettings s = settings();
    EXPECT_EQ(run.start(s), RunOutcome::completed);
    // The first run leaves a list of one file to compare with later. Its folder is removed so that
    // a refused run which created anything would show.
    std::filesystem::remove_all(dir.path() / "Neu");

    RunSettings no_length = s;
    // A fixed size is asked for without switching on a length, which is refused before the file
    // list is rebuilt.
    no_length.fixed_size = true;
    EXPECT_EQ(run.start(no_length), RunOutcome::missing_length);
    RunSettings no_name = s;
    no_name.name_text = "";
    EXPECT_EQ(run.start(no_name), RunOutcome::empty_folder_name);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Neu"));
    EXPECT_EQ(run.file_list().size(), 1u);  // still the last run's list
    EXPECT_EQ(content(dir, "a.jpg"), "4 4 9");
}

TEST_F(ResizeRunTest, MessagesFollowTheLanguage)
{
    EXPECT_EQ(run.start(settings()), RunOutcome::no_files);
    EXPECT_EQ(outcome_message(RunOutcome::no_files, Language::german).text, "Es wurden keine passenden Dateien gefunden.");
    EXPECT_EQ(outcome_message(RunOutcome::no_files, Language::english).caption, "Error!");
    EXPECT_EQ(outcome_message(RunOutcome::completed, Language::german).text, "Alle Fotos wurden verkleinert.");
    EXPECT_EQ(outcome_message(RunOutcome::completed, Language::english).caption, "Ready!");
    EXPECT_EQ(outcome_message(RunOutcome::missing_length, Language::english).text,
              "You must specify at least either the maximum X-or Y-length.");
    EXPECT_EQ(outcome_message(RunOutcome::missing_length, Language::german).caption, "Achtung!");
}

TEST_F(ResizeRunTest, FirstFailureEndsTheRunAndKeepsEarlierResults)
{
    // The masks fix the order: jpg, jpeg, png, gif, bmp.
    put(dir, "1.jpg", "4 4 1");
    put(dir, "2.jpeg", "4 4 2");
    put(dir, "3.png", "garbage");
    put(dir, "4.gif", "4 4 4");
    put(dir, "5.bmp", "4 4 5");
    EXPECT_EQ(failure(settings()), "Fake image is not valid");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "Neu/1.jpg"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "Neu/2.jpeg"));
    // Decoding throws before encode opens an output, so not even an empty file appears for 3.png,
    // and the files after it are not reached.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Neu/3.png"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Neu/4.gif"));
    EXPECT_EQ(content(dir, "3.png"), "garbage");
}

TEST_F(ResizeRunTest, EncodingFailureLeavesTheCreatedOutput)
{
    put(dir, "enc-fails.jpg", "4 4 1");
    EXPECT_EQ(failure(settings()), "Fake encoding failed");
    EXPECT_EQ(content(dir, "Neu/enc-fails.jpg"), "");
}

TEST_F(ResizeRunTest, FolderAndFileCreationErrors)
{
    put(dir, "a.jpg", "4 4 1");
    put(dir, "Neu", "a file, not a folder");
    // A plain file holding the output folder's name ends the run with an Error; it has to be
    // removed before the next case can create the folder.
    EXPECT_EQ(failure(settings()), "I/O error 183");

    std::filesystem::remove(dir.path() / "Neu");
    put(dir, "Neu/a.jpg", "old result");
    EXPECT_EQ(run.start(settings()), RunOutcome::completed);
    EXPECT_EQ(content(dir, "Neu/a.jpg"), "2 2 1");  // replaced without asking

    if (::geteuid() != 0) {  // root writes through read-only bits
        ::chmod(dir.file("Neu/a.jpg").c_str(), 0444);
        EXPECT_EQ(failure(settings()), "Cannot create file " + dir.file("Neu/a.jpg"));
    }
}

TEST_F(ResizeRunTest, NeverWritesOverItsOwnSource)
{
    put(dir, "a.jpg", "4 4 1");
    RunSettings s = settings();
    // With "." as the folder name, the output path is spelled differently from the source but
    // leads to the same file.
    s.name_text = ".";
    s.language = Language::english;
    EXPECT_EQ(failure(s), "The original would be overwritten: " + dir.folder() + "./a.jpg");
    EXPECT_EQ(content(dir, "a.jpg"), "4 4 1");

    // The link leads back to the source folder under another name, so comparing path texts would
    // miss the clash; the check has to recognise the same file. Both cases also confirm that the
    // source is left intact.
    std::filesystem::create_directory_symlink(".", dir.path() / "Alias");
    s.name_text = "Alias";
    s.language = Language::german;
    EXPECT_EQ(failure(s), "Das Original würde überschrieben: " + dir.folder() + "Alias/a.jpg");
    EXPECT_EQ(content(dir, "a.jpg"), "4 4 1");
}

TEST_F(ResizeRunTest, EmptySources)
{
    put(dir, "empty.bmp", "0 0 0");
    EXPECT_EQ(run.start(settings()), RunOutcome::completed);
    EXPECT_EQ(content(dir, "Neu/empty.bmp"), "0 0 0");
    RunSettings s = settings();
    // Halving 0 by 0 gives 0 by 0, but fitting the same empty picture to a fixed length ends the
    // run with an Error.
    s.fixed_size = s.x_on = true;
    EXPECT_EQ(failure(s), "Division by zero");
}

TEST_F(ResizeRunTest, ObserverSeesEveryFileAndCanStop)
{
    put(dir, "1.jpg", "4 4 1");
    put(dir, "2.png", "4 4 2");
    // Asks for a stop as soon as one file has been announced. The request is therefore false
    // before 1.jpg and true before 2.png, which must be neither announced nor written.
    struct StopAfterFirst : RunObserver {
        std::vector<std::string> started;
        void file_started(std::size_t, std::size_t, const std::string& path) override { started.push_back(path); }
        bool stop_requested() override { return !started.empty(); }
    } observer;
    EXPECT_EQ(run.start(settings(), &observer), RunOutcome::stopped);
    EXPECT_EQ(observer.started, (std::vector<std::string>{dir.file("1.jpg")}));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Neu/2.png"));
}

}  // namespace
}  // namespace fv
