// Runs started from the window: files written, messages shown in the
// window's language, failures reported or listed, cancelling and closing
// mid-run, a selection instead of a folder, results in one format and of a
// chosen quality, sizes from the list, and a repeated run that leaves its own
// results alone.
#include "formats/format_table.h"
#include "platform/errors.h"
#include "recording_dialogs.h"
#include "run/file_collection.h"
#include "support/file_tree.h"
#include "support/temp_dir.h"
#include "ui/progress_dialog.h"

#include <QCheckBox>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>

namespace fv::ui::test {

namespace {

using fv::test::TempDir;

// A format whose decodes wait until the test lets them go, so a run can be
// caught in the middle; the one file named failing fails at once.
class Gate {
public:
    // Called by a decode. The count goes up before the wait and under the same lock, so once
    // `waiting()` is above 0 a decode has reached the gate. While it waits the mutex is free for
    // `open()` and `waiting()`. With the gate already open it returns at once.
    void pass()
    {
        std::unique_lock lock(mutex_);
        ++waiting_;
        opened_.wait(lock, [this] { return open_; });
    }
    void open()
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so a decode between testing the flag and falling asleep cannot miss
        // the wake-up. Nothing closes the gate again, so later decodes pass straight through.
        open_ = true;
        opened_.notify_all();
    }
    int waiting()
    {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    // Counts the decodes that have arrived and never goes down, so it still tells of them after
    // the gate has opened.
    int waiting_ = 0;
};

// Starts at 1 because a value of 0 in a `std::error_code` means no error.
enum class GatedFailure { broken = 1 };

class GatedFailures final : public std::error_category {
public:
    // The message is the same for every value; the test for a failed file looks for this text
    // after the file's path.
    const char* name() const noexcept override { return "gated"; }
    std::string message(int) const override { return "Broken file"; }
};

// A 4 × 4 white picture whose decode waits at the gate; a file whose bytes
// are `failing` is broken.
class GatedReader final : public ImageReader {
public:
    explicit GatedReader(Gate& gate) : gate_(gate)
    {
        header_.width = 4;
        header_.height = 4;
    }
    const ImageHeader& header() const noexcept override { return header_; }
    void read(int, RowSink& rows) override
    {
        // Waits before the first row, so a held file has delivered nothing and no result of it can
        // be written yet.
        gate_.pass();
        for (int y = 0; y < 4; ++y) {
            std::uint8_t* row = rows.next_row();
            // 12 bytes are 4 pixels of 3 bytes each, all 255 and so white.
            std::fill(row, row + 12, std::uint8_t{255});
            rows.add_row(row);
        }
    }

private:
    // Held by reference, here and in the codec, so the gate must outlive both.
    Gate& gate_;
    ImageHeader header_;
};

class GatedCodec final : public ImageCodec {
public:
    // With `failing` left empty no file fails, not even an empty one.
    explicit GatedCodec(Gate& gate, std::string failing = {}) : gate_(gate), failing_(std::move(failing)) {}
    std::unique_ptr<ImageReader> open(std::span<const std::uint8_t> file, const DecodeLimits&) const override
    {
        // Static, because an `error_code` holds only a pointer to its category and the exception
        // is read long after this function has been left.
        static const GatedFailures category;
        // A codec is given bytes and no file name. A test that wants one certain file to fail
        // therefore writes each file's own path into it and passes that path as `failing`.
        if (!failing_.empty() && std::string(file.begin(), file.end()) == failing_)
            throw Error(std::error_code(static_cast<int>(GatedFailure::broken), category));
        return std::make_unique<GatedReader>(gate_);
    }
    void encode(const TBitmap&, const std::any&, const EncodeOptions&, ByteSink& sink) const override
    {
        // Two fixed bytes for any picture: tests with this codec look at which files exist, not at
        // what is in them.
        sink.write(std::vector<std::uint8_t>{'o', 'k'});
    }

private:
    Gate& gate_;
    std::string failing_;
};

FormatTable gated_table(Gate& gate, const std::string& failing = {})
{
    // Only `.png` is known to a window with this table. The lambda keeps the gate by reference and
    // a copy of `failing`, so the table may outlive the string but not the gate.
    return {{.name = "png", .extensions = {".png"}, .create = [&gate, failing](const CodecContext&) {
                 return std::unique_ptr<const ImageCodec>(std::make_unique<GatedCodec>(gate, failing));
             }}};
}

void write_picture(const TempDir& temp, const char* name, int width, int height)
{
    // The ending of `name` decides the format that `QImage::save` writes, so the same helper makes
    // PNG, BMP and JPEG files.
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(QColor(200, 100, 50));
    QVERIFY(picture.save(QString::fromStdString(temp.file(name))));
}

// Pixels no encoder can squeeze, so the quality shows in the file's size.
void write_noise(const TempDir& temp, const char* name, int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    // The seed is fixed, so each run of the test gets the same pixels and the file sizes compared
    // later do not vary by chance.
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, random() & 0xffffffu);
    QVERIFY(picture.save(QString::fromStdString(temp.file(name))));
}

// A file that is missing or cannot be read gives a null image of size 0 × 0, so the comparison
// fails with both sizes shown.
QSize size_of(const TempDir& temp, const char* name) { return QImage(QString::fromStdString(temp.file(name))).size(); }

std::size_t files_in(const std::filesystem::path& folder)
{
    // A folder that was never made counts as 0, so a test expecting 0 accepts both an empty folder
    // and none. Sub-folders count as one entry each and are not looked into.
    if (!std::filesystem::is_directory(folder))
        return 0;
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

}  // namespace

// Each test fills a scratch folder, sets the controls as a user would and starts a run with
// Button3. `RecordingDialogs` stands in for the user's side: its `next_` values, set beforehand,
// answer the dialogs, and `shown` collects the messages. A run goes on after the click returns, so
// tests wait for its message before they look at the files.
class WindowRunTest : public QObject {
    Q_OBJECT

private:
    static void choose_folder(TForm1& window, RecordingDialogs& dialogs, const TempDir& temp)
    {
        // Set before the click, whose handler asks for the folder at once.
        dialogs.next_folder = folder_of(temp);
        control<QPushButton>(window, "Button1")->click();
    }

    // Presses the start button and waits for the run's one message.
    static void run_and_wait(TForm1& window, RecordingDialogs& dialogs)
    {
        // Counted before the click, so the helper can be used several times in a test: it waits
        // for one message more than there were, not for a fixed number.
        const std::size_t before = dialogs.shown.size();
        control<QPushButton>(window, "Button3")->click();
        // This macro keeps the event loop turning while it waits, which the window needs to take
        // in the run's progress and its end. The limit is 20 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.shown.size(), before + 1, 20000);
        // By the time the message is recorded the run must be over and its progress dialog gone,
        // so the next run can start right away.
        QVERIFY(!window.run_going());
        QVERIFY(!window.findChild<RunProgressDialog*>());
    }

    static void trigger(TForm1& window, const char* name) { control<QAction>(window, name)->trigger(); }

    static void check_option(TForm1& window, const char* name)
    {
        auto* item = window.findChild<QAction*>(QString::fromLatin1(name));
        // `trigger` toggles, so an option that was already on would be switched off. The check
        // makes sure that this call turns it on.
        QVERIFY(item && !item->isChecked());
        item->trigger();
    }

    // Needs at least one message, so it is called only after a run has ended.
    static const RecordingDialogs::Shown& last(const RecordingDialogs& dialogs) { return dialogs.shown.back(); }

    // Replacing the originals, turned on, is refused and leaves a.png (400 × 200) as it was.
    static void replace_is_refused(TForm1& window, RecordingDialogs& dialogs, const TempDir& temp)
    {
        // Leaves the option switched on, so it comes last in the tests that use it. The window
        // must be in German, the language the expected text is taken in. Two causes lead to this
        // same refusal: several ticked sizes and a pattern for the names.
        check_option(window, "Replace1");
        run_and_wait(window, dialogs);
        const RunMessage refused = outcome_message(RunOutcome::replace_needs_one_size, Language::german);
        QCOMPARE(last(dialogs).text, QString::fromUtf8(refused.text.data(), qsizetype(refused.text.size())));
        QCOMPARE(size_of(temp, "a.png"), QSize(400, 200));
    }

private slots:
    void run_from_the_button_resizes_the_folder()
    {
        TempDir temp;
        write_picture(temp, "a.png", 40, 20);
        write_picture(temp, "B.PNG", 10, 10);
        write_picture(temp, "c.bmp", 30, 60);
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        choose_folder(window, dialogs, temp);
        run_and_wait(window, dialogs);

        QCOMPARE(last(dialogs).text, QStringLiteral("Alle Fotos wurden verkleinert."));
        QCOMPARE(last(dialogs).caption, QStringLiteral("Fertig!"));
        QVERIFY(!last(dialogs).error_report);
        // The untouched setting is 50 percent, so 40 × 20 becomes 20 × 10. The file with the
        // ending in capitals is taken too and keeps its spelling.
        QCOMPARE(QImage(QString::fromStdString(temp.file("Neu/a.png"))).size(), QSize(20, 10));
        QCOMPARE(QImage(QString::fromStdString(temp.file("Neu/B.PNG"))).size(), QSize(5, 5));
        QCOMPARE(QImage(QString::fromStdString(temp.file("Neu/c.bmp"))).size(), QSize(15, 30));
        QCOMPARE(files_in(temp.path() / "Neu"), std::size_t{3});
    }

    void a_selection_runs_exactly_its_files_data()
    {
        QTest::addColumn<bool>("dropped");
        QTest::newRow("named at start") << false;
        QTest::newRow("dropped") << true;
    }
    void a_selection_runs_exactly_its_files()
    {
        QFETCH(bool, dropped);
        TempDir temp;
        write_picture(temp, "a.jpg", 40, 20);
        write_picture(temp, "b.bmp", 30, 60);
        // This file and `sub/d.bmp` are bait: a run over the whole folder would take the first,
        // and one with sub-folders the second.
        write_picture(temp, "c.bmp", 10, 10);
        std::filesystem::create_directory(temp.path() / "sub");
        write_picture(temp, "sub/d.bmp", 10, 10);
        const std::vector<std::string> chosen{temp.file("b.bmp"), temp.file("a.jpg")};
        StartUp start_up = test_start_up();
        // Paths named at start must be set before the window is built; the dropped ones reach it
        // afterwards, as a drop would. From there on both rows expect the same.
        if (!dropped)
            start_up.sources = chosen;
        RecordingDialogs dialogs;
        TForm1 window(start_up, dialogs);
        // Sub-folders on from an earlier choice change nothing for files.
        control<QCheckBox>(window, "CheckBox1")->click();
        if (dropped)
            drop_onto(window, {QString::fromStdString(chosen[0]), QString::fromStdString(chosen[1])});
        QCOMPARE(control<QLineEdit>(window, "Edit1")->text(), QStringLiteral("2 Bilder ausgewählt"));
        // Sub-folders mean nothing for a list of files, so the box is locked, although its tick
        // from the click above stays.
        QVERIFY(!control<QCheckBox>(window, "CheckBox1")->isEnabled());
        window.InEnglish();
        // The text with the count is made anew on a change of language, not left as it was when
        // the files were chosen.
        QCOMPARE(control<QLineEdit>(window, "Edit1")->text(), QStringLiteral("2 images selected"));
        run_and_wait(window, dialogs);

        QCOMPARE(last(dialogs).text, QStringLiteral("All images have been resized."));
        // Below it, where the results went and what they came to.
        const QString summary = last(dialogs).detail;
        // Only the start, the end and the arrow are compared. The sizes between them depend on the
        // encoders.
        QVERIFY2(summary.startsWith(QStringLiteral("2 images, ")) &&
                     summary.endsWith(QStringLiteral(", in the folder \"Neu\"")) && summary.contains(QChar(0x2192)),
                 qPrintable(summary));
        QCOMPARE(size_of(temp, "Neu/b.bmp"), QSize(15, 30));
        QCOMPARE(size_of(temp, "Neu/a.jpg"), QSize(20, 10));
        // Exactly the two chosen files: `c.bmp` beside them gave no result, and below, `sub` has
        // not even got a result folder.
        QCOMPARE(files_in(temp.path() / "Neu"), std::size_t{2});
        QVERIFY(!std::filesystem::exists(temp.path() / "sub" / "Neu"));
    }

    void a_repeated_run_takes_none_of_its_own_results_data()
    {
        QTest::addColumn<bool>("prefix");
        QTest::newRow("new folder") << false;
        QTest::newRow("prefix") << true;
    }
    void a_repeated_run_takes_none_of_its_own_results()
    {
        QFETCH(bool, prefix);
        TempDir temp;
        write_picture(temp, "a.jpg", 40, 20);
        std::filesystem::create_directory(temp.path() / "sub");
        write_picture(temp, "sub/b.bmp", 30, 60);
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        choose_folder(window, dialogs, temp);
        control<QCheckBox>(window, "CheckBox1")->click();
        if (prefix) {
            control<QRadioButton>(window, "RadioButton2")->click();
            control<QLineEdit>(window, "Edit2")->setText(QStringLiteral("klein"));
        }
        run_and_wait(window, dialogs);
        const auto first = fv::test::file_tree(temp.path());
        // Two sources and two results: with the new folder `a.jpg`, `Neu/a.jpg`, `sub/b.bmp` and
        // `sub/Neu/b.bmp`; with the prefix `klein_a.jpg` and `sub/klein_b.bmp` in place of the
        // ones in `Neu`.
        QCOMPARE(first.size(), std::size_t{4});
        run_and_wait(window, dialogs);

        QCOMPARE(last(dialogs).text, QStringLiteral("Alle Fotos wurden verkleinert."));
        // The second run looks through the same tree, now with the first results in it. Taking
        // them as sources would add entries such as `Neu/Neu/a.jpg` or `klein_klein_a.jpg`.
        QVERIFY(fv::test::file_tree(temp.path()) == first);
        const char* result = prefix ? "sub/klein_b.bmp" : "sub/Neu/b.bmp";
        QVERIFY2(first.contains(result), result);
        QVERIFY(!std::filesystem::exists(temp.path() / "Neu" / "Neu"));
        QVERIFY(!std::filesystem::exists(temp.path() / "sub" / "Neu" / "Neu"));
        QVERIFY(!std::filesystem::exists(temp.path() / "klein_klein_a.jpg"));
    }

    void every_result_in_the_chosen_format()
    {
        TempDir temp;
        write_picture(temp, "a.jpg", 40, 20);
        write_picture(temp, "b.bmp", 30, 60);
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        choose_folder(window, dialogs, temp);
        trigger(window, "SaveAsBmp1");
        run_and_wait(window, dialogs);
        QCOMPARE(last(dialogs).text, QStringLiteral("Alle Fotos wurden verkleinert."));
        // The reader looks at the file's content, so a JPEG merely renamed to `.bmp` would show up
        // here.
        QCOMPARE(QImageReader(QString::fromStdString(temp.file("Neu/a.bmp"))).format(), QByteArray("bmp"));
        QCOMPARE(size_of(temp, "Neu/a.bmp"), QSize(20, 10));
        QCOMPARE(size_of(temp, "Neu/b.bmp"), QSize(15, 30));
        // Two results and no more, so `a.jpg` was not also written under its old ending.
        QCOMPARE(files_in(temp.path() / "Neu"), std::size_t{2});
    }

    void phone_photos_become_jpegs()
    {
        // What a phone's folder holds, made by the program's own encoders:
        // red on the left half, and in the WebP transparent on the right.
        TempDir temp;
        TBitmap picture;
        picture.allocate(PixelFormat::bits32, 32, 16);
        picture.set_transparent(true);
        for (std::int32_t y = 0; y < 16; ++y)
            for (std::int32_t x = 0; x < 32; ++x) {
                // The bytes of a pixel are blue, green, red and alpha, so this gives pure red,
                // opaque for x below 16 and fully transparent from there on.
                std::uint8_t* pixel = picture.row(y) + 4 * x;
                pixel[0] = pixel[1] = 0;
                pixel[2] = 255;
                pixel[3] = x < 16 ? 255 : 0;
            }
        const FormatTable& table = format_table();
        for (const char* name : {"IMG_0001.HEIC", "b.avif", "c.webp", "d.jxl"}) {
            ByteSink file;
            // The codec is found by the file's ending, in capitals for the first name. It is a
            // temporary that lives to the end of this statement, long enough for the encoding.
            table[*codec_for_path(table, name)].create({})->encode(picture, {}, {}, file);
            fv::test::write_file(temp.file(name), file.bytes());
        }
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        choose_folder(window, dialogs, temp);
        trigger(window, "SaveAsJpg1");
        run_and_wait(window, dialogs);
        QCOMPARE(last(dialogs).text, QStringLiteral("Alle Fotos wurden verkleinert."));
        for (const char* name : {"IMG_0001.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
            const QImage result(QString::fromStdString(temp.file(std::string("Neu/") + name)));
            QCOMPARE(result.size(), QSize(16, 8));
            // At half size the colour changes at x = 8, so x = 2 lies well inside the left half.
            // The bounds leave room for what lossy encoding, done twice here, does to pure red.
            QVERIFY2(qRed(result.pixel(2, 4)) > 230 && qGreen(result.pixel(2, 4)) < 30, name);
            // Transparency, where the source held it, lies on white.
            if (std::string_view(name) == "c.jpg")
                QVERIFY(qGreen(result.pixel(13, 4)) > 230);
        }
        QCOMPARE(files_in(temp.path() / "Neu"), std::size_t{4});
    }

    void the_chosen_quality_reaches_the_results()
    {
        TempDir temp;
        // An even picture would come out small at any quality. With noise, nearly every detail
        // given up by the encoder shows in the file's size.
        write_noise(temp, "a.jpg", 128, 128);
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        choose_folder(window, dialogs, temp);
        const auto run_with = [&](int quality, const QString& name) {
            // The size limit is off, so its 500 has no effect and the quality alone decides the
            // size.
            dialogs.next_quality = QualityChoice{quality, false, 500};
            trigger(window, "Quality1");
            // Each quality writes into a folder of its own, so the second result does not touch
            // the first.
            control<QLineEdit>(window, "Edit2")->setText(name);
            run_and_wait(window, dialogs);
            return std::filesystem::file_size(temp.path() / name.toStdString() / "a.jpg");
        };
        const auto low = run_with(10, QStringLiteral("q10"));
        const auto high = run_with(100, QStringLiteral("q100"));
        // Asks for a clear factor of two and not for exact sizes, which would tie the test to one
        // version of the encoder.
        QVERIFY2(low * 2 < high, qPrintable(QStringLiteral("%1 and %2 bytes").arg(low).arg(high)));
    }

    void messages_follow_the_language_when_shown()
    {
        TempDir temp;
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        choose_folder(window, dialogs, temp);
        window.InEnglish();
        // The folder is still empty, so this run ends with the message that nothing was found, in
        // the language picked after the window was built.
        run_and_wait(window, dialogs);
        QCOMPARE(last(dialogs).text, QStringLiteral("No matching files were found."));
        QCOMPARE(last(dialogs).caption, QStringLiteral("Error!"));

        window.InDeutsch();
        // Written after the folder was chosen: the files are collected when a run starts, so it is
        // found without choosing the folder again.
        write_picture(temp, "a.png", 8, 8);
        control<QRadioButton>(window, "RadioButton2")->click();
        control<QLineEdit>(window, "Edit2")->setText(QStringLiteral("klein"));
        run_and_wait(window, dialogs);
        QCOMPARE(last(dialogs).text, QStringLiteral("Alle Fotos wurden verkleinert."));
        QVERIFY(std::filesystem::exists(temp.path() / "klein_a.png"));
    }

    void ticked_sizes_make_a_result_of_each()
    {
        TempDir temp;
        write_picture(temp, "a.png", 400, 200);
        write_picture(temp, "b.bmp", 60, 120);
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        choose_folder(window, dialogs, temp);
        // A fit keeps the shape inside its box: 400 × 200 in 100 × 100 gives 100 × 50, and 60 ×
        // 120 gives 50 × 100. A fill gives exactly 30 × 30. "Web" is not ticked, so two pictures
        // make four results and not six.
        dialogs.next_sizes = std::vector<NamedSize>{{"Klein", {SizeKind::fit, 50, 100, 100}, true},
                                                    {"Web", {SizeKind::fit, 50, 1920, 1920}, false},
                                                    {"Quadrat", {SizeKind::fill, 50, 30, 30}, true}};
        trigger(window, "Sizes1");
        run_and_wait(window, dialogs);
        QCOMPARE(last(dialogs).text, QStringLiteral("Alle Fotos wurden verkleinert."));
        QCOMPARE(size_of(temp, "Neu/a-Klein.png"), QSize(100, 50));
        QCOMPARE(size_of(temp, "Neu/a-Quadrat.png"), QSize(30, 30));
        QCOMPARE(size_of(temp, "Neu/b-Klein.bmp"), QSize(50, 100));
        QCOMPARE(size_of(temp, "Neu/b-Quadrat.bmp"), QSize(30, 30));
        QCOMPARE(files_in(temp.path() / "Neu"), std::size_t{4});

        // One size keeps the source's name; replacing the originals is refused with two.
        dialogs.next_sizes = std::vector<NamedSize>{{"Klein", {SizeKind::fit, 50, 100, 100}, true}};
        trigger(window, "Sizes1");
        // A new folder name keeps these results apart from the four above, so they can be counted
        // on their own.
        control<QLineEdit>(window, "Edit2")->setText(QStringLiteral("Eins"));
        run_and_wait(window, dialogs);
        // With a single ticked size the name goes without the "-Klein" that two sizes needed to
        // tell their results apart.
        QCOMPARE(size_of(temp, "Eins/a.png"), QSize(100, 50));
        QCOMPARE(files_in(temp.path() / "Eins"), std::size_t{2});
        // Added to the list that was last handed over, so the dialog now answers with "Klein" and
        // "Quadrat", both ticked.
        dialogs.next_sizes->push_back({"Quadrat", {SizeKind::fill, 50, 30, 30}, true});
        trigger(window, "Sizes1");
        replace_is_refused(window, dialogs, temp);
    }

    void results_are_named_by_the_pattern()
    {
        TempDir temp;
        write_picture(temp, "a.png", 400, 200);
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        choose_folder(window, dialogs, temp);
        dialogs.next_name_pattern = "{name}_{width}x{height}_{size}";
        trigger(window, "NamePattern1");
        run_and_wait(window, dialogs);
        QCOMPARE(last(dialogs).text, QStringLiteral("Alle Fotos wurden verkleinert."));
        // Width and height in the name are those of the result: 400 × 200 at 50 percent gives 200
        // and 100. Without a named size the percentage stands in for `{size}`.
        QCOMPARE(size_of(temp, "Neu/a_200x100_50pct.png"), QSize(200, 100));
        dialogs.next_sizes = std::vector<NamedSize>{{"Klein", {SizeKind::fit, 50, 100, 100}, true}};
        trigger(window, "Sizes1");
        run_and_wait(window, dialogs);
        QCOMPARE(size_of(temp, "Neu/a_100x50_Klein.png"), QSize(100, 50));
        // The pattern gave the two runs different names, so the second did not overwrite the first
        // result in the same folder.
        QCOMPARE(files_in(temp.path() / "Neu"), std::size_t{2});

        // The originals are replaced only under their own names.
        replace_is_refused(window, dialogs, temp);
    }

    void refusals_are_shown_and_write_nothing()
    {
        TempDir temp;
        write_picture(temp, "a.png", 8, 8);
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        choose_folder(window, dialogs, temp);

        // Switches to a fixed size with neither side ticked, which leaves a run no length to work
        // with.
        control<QCheckBox>(window, "CheckBox7")->click();
        run_and_wait(window, dialogs);
        QCOMPARE(last(dialogs).text,
                 QStringLiteral("Sie müssen mindestens entweder die maximale X- oder Y-Länge angeben."));
        QCOMPARE(last(dialogs).caption, QStringLiteral("Achtung!"));

        // The second click takes the fixed size back; otherwise the first refusal could come again
        // and hide the one for the empty name.
        control<QCheckBox>(window, "CheckBox7")->click();
        control<QLineEdit>(window, "Edit2")->clear();
        run_and_wait(window, dialogs);
        const RunMessage refused = outcome_message(RunOutcome::empty_folder_name, Language::german);
        QCOMPARE(last(dialogs).text, QString::fromUtf8(refused.text.data(), qsizetype(refused.text.size())));
        // Just `a.png` itself: a refused run has not made a result folder either.
        QCOMPARE(files_in(temp.path()), std::size_t{1});
    }

    void names_that_lead_out_of_the_folder_are_refused_in_the_windows_language()
    {
        TempDir temp;
        std::filesystem::create_directory(temp.path() / "sub");
        write_picture(temp, "sub/a.png", 8, 8);
        write_picture(temp, "a.png", 8, 8);
        const QString texts[] = {
            QStringLiteral("Der Name des neuen Verzeichnisses oder das Präfix darf kein \"/\" enthalten und nicht "
                           "\".\" oder \"..\" sein."),
            QStringLiteral("The name of the new directory or the prefix must not contain \"/\" and must not be \".\" "
                           "or \"..\"."),
        };
        for (const int language : {1031, 1033}) {
            RecordingDialogs dialogs;
            TForm1 window(test_start_up(language), dialogs);
            choose_folder(window, dialogs, temp);
            control<QCheckBox>(window, "CheckBox1")->click();  // sub-folders: sub/a.png would reach a.png
            // As a folder name and as a prefix: refused before anything is collected.
            for (const char* button : {"RadioButton1", "RadioButton2"}) {
                // The name is joined to a path in both modes, as a folder or in front of the
                // file's name, so both must refuse the same texts. That makes eight runs for each
                // language.
                control<QRadioButton>(window, button)->click();
                for (const char* name : {"..", ".", "../..", "a/b"}) {
                    control<QLineEdit>(window, "Edit2")->setText(QString::fromUtf8(name));
                    run_and_wait(window, dialogs);
                    // `run_and_wait` has already checked that each try brought a new message, so
                    // this text cannot be left over from the try before.
                    QCOMPARE(last(dialogs).text, texts[language == 1031 ? 0 : 1]);
                    QCOMPARE(last(dialogs).caption,
                             language == 1031 ? QStringLiteral("Achtung!") : QStringLiteral("Warning!"));
                }
            }
        }
        // `a.png` and `sub`, as at the beginning: none of the sixteen runs left a file or folder
        // here.
        QCOMPARE(files_in(temp.path()), std::size_t{2});
    }

    void fixed_length_typed_as_non_number_runs_as_one()
    {
        TempDir temp;
        write_picture(temp, "a.png", 40, 20);
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        choose_folder(window, dialogs, temp);
        control<QCheckBox>(window, "CheckBox7")->click();
        control<QCheckBox>(window, "CheckBox8")->click();
        auto* spin = window.findChild<QWidget*>(QStringLiteral("SpinEdit1"));
        // Selects the number that is already there, so the typed keys replace it instead of being
        // added to it.
        QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(spin, QStringLiteral("12-3"));
        run_and_wait(window, dialogs);
        // Width 1; the height keeps the aspect ratio and is at least 1.
        QCOMPARE(QImage(QString::fromStdString(temp.file("Neu/a.png"))).size(), QSize(1, 1));
    }

    void failure_shows_the_error_report()
    {
        TempDir temp;
        const std::string bad = temp.file("bad.bmp");
        // Begins like a BMP but ends after 5 bytes, short of the format's 14-byte file header. The
        // file is therefore collected and given to the codec, which then fails.
        fv::test::write_file(bad, std::vector<std::uint8_t>{'B', 'M', 1, 2, 3});
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(1033), dialogs);
        choose_folder(window, dialogs, temp);
        run_and_wait(window, dialogs);
        QVERIFY(last(dialogs).error_report);
        QCOMPARE(last(dialogs).caption, QStringLiteral("Fotos verkleinern"));
        // The failure names its file before the codec's own text.
        QVERIFY2(last(dialogs).text.startsWith(QString::fromStdString(bad) + QStringLiteral(": ")) &&
                     last(dialogs).text.size() > QString::fromStdString(bad).size() + 2,
                 qPrintable(last(dialogs).text));
        // Putting the shown text through `error_report_text` once more changes nothing, so what
        // was shown already has the form that function gives.
        QCOMPARE(last(dialogs).text.toStdString(), error_report_text(last(dialogs).text.toStdString()));
        // The window takes the next run.
        std::filesystem::remove(bad);
        // With the broken file gone the folder holds nothing to resize. The message for that shows
        // that a failed run does not keep the window from starting another.
        run_and_wait(window, dialogs);
        QCOMPARE(last(dialogs).text, QStringLiteral("No matching files were found."));
    }

    void failure_reads_in_the_windows_language()
    {
        TempDir temp;
        write_picture(temp, "a.png", 40, 20);
        std::filesystem::create_directory(temp.path() / "elsewhere");
        // The relative target is resolved from the link's own folder, so `Neu` leads to
        // `elsewhere` next to it, a real folder. The run must refuse because of the link and not
        // because the target is missing.
        std::filesystem::create_directory_symlink("elsewhere", temp.path() / "Neu");
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(1031), dialogs);
        choose_folder(window, dialogs, temp);
        const QString file = QString::fromStdString(temp.file("a.png"));
        const QString folder = QString::fromStdString(temp.file("Neu"));
        run_and_wait(window, dialogs);
        QVERIFY(last(dialogs).error_report);
        QCOMPARE(last(dialogs).text,
                 file + QStringLiteral(": Der Ergebnisordner ist eine symbolische Verknüpfung und wird nicht benutzt: ") +
                     folder + QStringLiteral("."));
        // The same failure is met again after the change of language: the text is made for the
        // language at the time of the run, while both paths stay as they are.
        window.InEnglish();
        run_and_wait(window, dialogs);
        QCOMPARE(last(dialogs).text,
                 file + QStringLiteral(": The result folder is a symbolic link and is not used: ") + folder +
                     QStringLiteral("."));
    }

    void keep_going_run_lists_the_failure_in_one_box()
    {
        TempDir temp;
        write_picture(temp, "a.png", 40, 20);
        const std::string bad = temp.file("bad.bmp");
        fv::test::write_file(bad, std::vector<std::uint8_t>{'B', 'M', 1, 2, 3});
        write_picture(temp, "c.bmp", 30, 60);
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        choose_folder(window, dialogs, temp);
        // Without this option the broken file would end the run with an error report, as in
        // `failure_shows_the_error_report`.
        check_option(window, "KeepGoing1");
        window.InEnglish();
        run_and_wait(window, dialogs);

        QVERIFY(!last(dialogs).error_report);
        QCOMPARE(last(dialogs).text, QStringLiteral("Some images could not be resized. All others have been resized."));
        QCOMPARE(last(dialogs).caption, QStringLiteral("Finished with errors"));
        QCOMPARE(last(dialogs).failures.size(), 1);
        const QString line = last(dialogs).failures.front();
        const QString prefix = QString::fromStdString(bad) + QStringLiteral(": ");
        // The line has to be longer than the path and colon, so a reason follows them. Its wording
        // belongs to the codec and is not compared.
        QVERIFY2(line.startsWith(prefix) && line.size() > prefix.size(), qPrintable(line));
        QCOMPARE(QImage(QString::fromStdString(temp.file("Neu/a.png"))).size(), QSize(20, 10));
        QCOMPARE(QImage(QString::fromStdString(temp.file("Neu/c.bmp"))).size(), QSize(15, 30));
        QCOMPARE(files_in(temp.path() / "Neu"), std::size_t{2});
        // Where the two results went, below the list.
        QVERIFY2(last(dialogs).detail.startsWith(QStringLiteral("2 images, ")) &&
                     last(dialogs).detail.endsWith(QStringLiteral("in the folder \"Neu\"")),
                 qPrintable(last(dialogs).detail));
    }

    // A half-copied memory card is noticed: its files are resized with what
    // they lack filled in, and named in the run's end box.
    void files_read_only_in_part_are_named_in_the_end_box()
    {
        TempDir temp;
        write_noise(temp, "a.png", 64, 64);
        std::vector<std::uint8_t> cut = fv::test::read_file(temp.path() / "a.png");
        // Noise hardly compresses, so half of the file's bytes means that a good part of the rows
        // is missing and not just some trailing data.
        cut.resize(cut.size() / 2);
        fv::test::write_file(temp.path() / "a.png", cut);
        write_picture(temp, "b.bmp", 30, 60);
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        choose_folder(window, dialogs, temp);
        run_and_wait(window, dialogs);

        const QString file = QString::fromStdString(temp.file("a.png"));
        // A file read in part counts as resized: the usual message of success appears, and the
        // list of failures carries the note about it.
        QVERIFY(!last(dialogs).error_report);
        QCOMPARE(last(dialogs).text, QStringLiteral("Alle Fotos wurden verkleinert."));
        QCOMPARE(last(dialogs).failures, QStringList{file + QStringLiteral(": nur zum Teil gelesen, der Rest aufgefüllt.")});
        QVERIFY2(last(dialogs).detail.startsWith(QStringLiteral("2 Bilder, ")), qPrintable(last(dialogs).detail));
        // The result has half of the full 64 × 64; the missing rows do not make it shorter.
        QCOMPARE(size_of(temp, "Neu/a.png"), QSize(32, 32));
        QCOMPARE(size_of(temp, "Neu/b.bmp"), QSize(15, 30));

        // Also when a later file ends the run.
        fv::test::write_file(temp.path() / "c.bmp", std::vector<std::uint8_t>{'B', 'M', 1, 2});
        window.InEnglish();
        run_and_wait(window, dialogs);
        QVERIFY(last(dialogs).error_report);
        // The new `c.bmp` breaks off after 4 bytes and ends the run with an error report. The note
        // on `a.png` must not be lost with it, so it follows the error after an empty line.
        QVERIFY2(last(dialogs).text.endsWith(QStringLiteral("\n\n") + file +
                                             QStringLiteral(": read only in part, the rest filled in.")),
                 qPrintable(last(dialogs).text));
    }

    // An animation written as a still picture is named in the end box too.
    void animations_kept_as_one_frame_are_named_in_the_end_box()
    {
        TempDir temp;
        const FormatTable& table = format_table();
        const auto gif = table[*format_named(table, "gif")].create({});
        const auto animation = gif->encode_animation({16, 8, 0, 2}, {}, {});
        // Two frames of different grey, so the file is a real animation and its second frame is
        // not just a repeat of the first.
        for (const std::uint8_t shade : {40, 200}) {
            TBitmap frame;
            frame.allocate(PixelFormat::bits24, 16, 8);
            for (std::int32_t y = 0; y < 8; ++y)
                std::fill_n(frame.row(y), 48, shade);
            animation->add_frame(frame, {1, 10});
        }
        ByteSink sink;
        // The animation is completed here, so the sink's bytes are taken only afterwards.
        animation->finish(sink);
        fv::test::write_file(temp.path() / "a.gif", sink.bytes());
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(1033), dialogs);
        choose_folder(window, dialogs, temp);
        trigger(window, "SaveAsJpg1");
        run_and_wait(window, dialogs);
        QCOMPARE(last(dialogs).failures,
                 QStringList{QString::fromStdString(temp.file("a.gif")) +
                             QStringLiteral(": an animation, of which only the first frame is kept: the result's "
                                            "format holds no animations.")});
        // The still picture is resized like any other, 16 × 8 to 8 × 4, so the entry in the list
        // is a note and not a failed file.
        QCOMPARE(size_of(temp, "Neu/a.jpg"), QSize(8, 4));
    }

    void cancelled_run_lists_its_failures()
    {
        TempDir temp;
        // Each file holds its own path.
        for (const char* name : {"a.png", "b.png"}) {
            const std::string path = temp.file(name);
            fv::test::write_file(path, std::vector<std::uint8_t>(path.begin(), path.end()));
        }
        // The first file the run will take fails; the second waits, so the run
        // is cancelled with the failure already counted.
        FileList files;
        // Which file comes first is asked of the collecting function itself and not assumed from
        // the names, as a directory is not bound to list its entries in alphabetical order.
        DateiSuche(temp.folder(), false, std::vector<CollectionMask>{{"*.png", 0}}, files);
        QCOMPARE(files.size(), std::size_t{2});
        // Gate and table are declared before the window and so destroyed after it: the window is
        // given a pointer to the table, and the codecs refer to the gate.
        Gate gate;
        const FormatTable gated = gated_table(gate, files.front().path);
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(1031, &gated), dialogs);
        choose_folder(window, dialogs, temp);
        check_option(window, "KeepGoing1");

        control<QPushButton>(window, "Button3")->click();
        // A decode at the gate is the good file's, as the broken one fails in `open` and never
        // gets there.
        QTRY_VERIFY_WITH_TIMEOUT(gate.waiting() > 0, 20000);
        auto* progress = window.findChild<RunProgressDialog*>();
        QVERIFY(progress);
        // The failed file counts as done. The label changes only once the event loop has handled
        // the progress, hence another wait.
        QTRY_VERIFY_WITH_TIMEOUT(progress->labelText().startsWith(QStringLiteral("1 von 2")), 20000);
        // The options cannot be changed while a run works.
        QVERIFY(!control<QMenu>(window, "Optionen1")->isEnabled());

        // Cancelled before the gate opens; the other way round the held file could be finished and
        // the run complete before the cancelling took effect.
        emit progress->canceled();
        gate.open();
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.shown.size(), std::size_t{1}, 20000);
        QCOMPARE(last(dialogs).caption, QStringLiteral("Abgebrochen"));
        QCOMPARE(last(dialogs).failures.size(), 1);
        QVERIFY(last(dialogs).failures.front().startsWith(QString::fromStdString(files.front().path) +
                                                          QStringLiteral(": Broken file")));
        // The menu locked during the run must be free again after a cancelled one too, not only
        // after one that went to its end.
        QVERIFY(control<QMenu>(window, "Optionen1")->isEnabled());
    }

    void cancel_stops_the_run()
    {
        Gate gate;
        const FormatTable gated = gated_table(gate);
        TempDir temp;
        for (const char* name : {"a.png", "b.png", "c.png"})
            fv::test::write_file(temp.file(name), std::vector<std::uint8_t>{0});
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(1033, &gated), dialogs);
        choose_folder(window, dialogs, temp);

        control<QPushButton>(window, "Button3")->click();
        QTRY_VERIFY_WITH_TIMEOUT(gate.waiting() > 0, 20000);
        auto* progress = window.findChild<RunProgressDialog*>();
        QVERIFY(progress && progress->isVisible());
        // A second press while the run goes starts nothing.
        control<QPushButton>(window, "Button3")->click();
        QVERIFY(window.run_going());

        emit progress->canceled();
        gate.open();
        // Exactly one message: a second run started by the extra click would in time bring one of
        // its own.
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.shown.size(), std::size_t{1}, 20000);
        QCOMPARE(last(dialogs).text, QStringLiteral("The run was cancelled. Images already resized are kept."));
        QCOMPARE(last(dialogs).caption, QStringLiteral("Cancelled"));
        // Cancelling came while the decodes were held, so no picture got as far as being written.
        QCOMPARE(files_in(temp.path() / "Neu"), std::size_t{0});
    }

    void closing_the_window_stops_the_run_first()
    {
        Gate gate;
        const FormatTable gated = gated_table(gate);
        TempDir temp;
        for (const char* name : {"a.png", "b.png"})
            fv::test::write_file(temp.file(name), std::vector<std::uint8_t>{0});
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(1031, &gated), dialogs);
        window.show();
        choose_folder(window, dialogs, temp);
        control<QPushButton>(window, "Button3")->click();
        QTRY_VERIFY_WITH_TIMEOUT(gate.waiting() > 0, 20000);

        // `close()` returns false when the window turns the closing down. The window has to stay
        // while a decode is held, because the run still works with it.
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        gate.open();
        // Nobody calls `close()` a second time: the window remembers the wish and goes by itself
        // once the run has stopped.
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 20000);
        QVERIFY(!window.run_going());
        // The user has asked to leave, so the stopped run must not put up its message about
        // cancelling.
        QVERIFY(dialogs.shown.empty());
        QCOMPARE(files_in(temp.path() / "Neu"), std::size_t{0});
    }
};

}  // namespace fv::ui::test

// Makes the application object that widgets need, then runs each private slot as a test, those
// with a `_data` partner once for each row.
QTEST_MAIN(fv::ui::test::WindowRunTest)
#include "window_run_test.moc"
