// The window's choices kept between starts: the first start, choices coming
// back in a new window, the language, the list of sizes, a folder gone since,
// a selection that is not kept and a damaged file.
#include "recording_dialogs.h"
#include "support/temp_dir.h"
#include "ui/spin_edit.h"
#include "ui/window_memory.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QtTest>

#include <filesystem>
#include <fstream>

namespace fv::ui::test {

namespace {

using fv::test::TempDir;

// A start whose choices are kept in a scratch folder.
StartUp remembering_start_up(const TempDir& config, int language_id = 1031)
{
    // The same file name each time, so windows given the same `config` share one file: what one
    // writes, the next one built on that folder reads.
    StartUp start_up = test_start_up(language_id);
    start_up.choices_file = QString::fromStdString(config.file("fotos-verkleinern.conf"));
    return start_up;
}

// One digit for each switch, so several of them set side by side still read by position in the
// joined line.
QString flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

// Every choice a window would run with, as one line that a failed comparison shows whole.
QString choices(const TForm1& window)
{
    // Two sources are needed: the run settings hold what a run would do, the size controls also
    // hold a length whose side is switched off, as in `x=0/800`. The output folder and the list of
    // sizes are not in the line, so the tests about them compare those values themselves.
    const RunSettings s = window.run_settings();
    const SizeControls size = window.size_controls();
    // The first digit stands for "all", then comes one for each row of the format table in the
    // table's order: `110000000` is "all" together with the first row.
    QString types = flag(s.types.all);
    for (std::size_t row = 0; row < format_table().size(); ++row)
        types += flag(s.types.chosen.test(row));
    // The first `arg` call fills %1 to %9 and the second %10 to %17, so a value added in the
    // middle shifts every mark after it. `mode` is 1 for the prefix alone; a new folder and a
    // chosen output folder both read 0. The nine digits of `options` follow the order of the flags
    // below.
    return QStringLiteral("folder=%1 sub=%2 types=%3 mode=%4 name=%5 percent=%6 fixed=%7 x=%8/%9 y=%10/%11 lang=%12 "
                          "options=%13 as=%14 quality=%15 max=%16 pattern=%17")
        .arg(QString::fromStdString(s.source_folder), flag(s.include_subfolders),
             types,
             flag(s.output_mode == OutputMode::prefix), QString::fromStdString(s.name_text),
             QString::number(size.percentage), flag(size.fixed_size), flag(size.x_on), QString::number(size.x_length))
        .arg(flag(size.y_on), QString::number(size.y_length), s.language == Language::german ? "de" : "en",
             flag(s.auto_orient) + flag(s.metadata == MetadataPolicy::all) + flag(s.metadata == MetadataPolicy::none) +
                 flag(s.only_shrink) +
                 flag(s.keep_going) + flag(s.keep_times) + flag(s.replace) + flag(s.fast) + flag(s.keep_transparency),
             QString::fromStdString(s.result_format), QString::number(s.quality), QString::number(s.max_size),
             QString::fromStdString(s.name_pattern));
}

}  // namespace

// The tests build one window after another on the same scratch file. A window reads it while being
// built and writes it when closed or when a run starts, so the inner blocks matter: the earlier
// window is closed and gone before the next one reads.
class WindowMemoryTest : public QObject {
    Q_OBJECT

private:
    // `QAbstractButton` covers push buttons, check boxes and radio buttons alike. On a check box a
    // click toggles, so the result depends on the state before it.
    static void click(TForm1& window, const char* name) { control<QAbstractButton>(window, name)->click(); }
    static void trigger(TForm1& window, const char* name) { control<QAction>(window, name)->trigger(); }

    static void choose_folder(TForm1& window, RecordingDialogs& dialogs, const std::filesystem::path& folder)
    {
        // The answer has to be in place before the click, because the click runs the window's
        // handler at once and that asks the dialogs for a folder.
        dialogs.next_folder = QString::fromStdString(folder.string());
        click(window, "Button1");
    }

private slots:
    void first_start_shows_the_defaults()
    {
        TempDir config;
        RecordingDialogs dialogs;
        // The reference is a window started without the scratch file, so the test holds whatever
        // the defaults are.
        TForm1 plain(test_start_up(), dialogs);
        const QString defaults = choices(plain);
        {
            TForm1 first(remembering_start_up(config), dialogs);
            QCOMPARE(choices(first), defaults);
            // Checked before `close()`: starting alone must not write a file.
            QVERIFY(!std::filesystem::exists(config.path() / "fotos-verkleinern.conf"));
            first.close();
        }
        // Untouched choices read back as they were.
        TForm1 second(remembering_start_up(config), dialogs);
        QCOMPARE(choices(second), defaults);
        // `isVisibleTo` tells whether the control would show if the window did. `isVisible` would
        // be false for every control here, as the window is never shown.
        QVERIFY(!control<QWidget>(second, "SpinEdit1")->isVisibleTo(&second));
    }

    void changed_choices_come_back_in_a_new_window()
    {
        TempDir config;
        TempDir photos;
        RecordingDialogs dialogs;
        QString closed_with;
        {
            TForm1 window(remembering_start_up(config), dialogs);
            choose_folder(window, dialogs, photos.path());
            for (const char* name :
                 {"CheckBox1", "CheckBox3", "CheckBox4", "CheckBox10", "RadioButton2", "CheckBox7", "CheckBox8"})
                click(window, name);
            control<QLineEdit>(window, "Edit2")->setText(QStringLiteral("klein"));
            // The slider is already disabled by the fixed size clicked above, but `setValue` works
            // on a disabled control. The percentage must be kept although it is not in force, and
            // so must the 700 below, whose side is not ticked.
            control<QSlider>(window, "TrackBar1")->setValue(30);
            control<SpinEdit>(window, "SpinEdit1")->setValue(1024);
            control<SpinEdit>(window, "SpinEdit2")->setValue(700);
            for (const char* name : {"AutoOrient1", "StripMetadata1", "KeepTimes1", "SaveAsWebp1", "KeepTransparency1"})
                trigger(window, name);
            dialogs.next_quality = QualityChoice{35, true, 120};
            trigger(window, "Quality1");
            dialogs.next_name_pattern = "{name}_{size}";
            trigger(window, "NamePattern1");
            // Taken before closing, so the comparison below is with what the user last saw and not
            // with anything closing might change.
            closed_with = choices(window);
            window.close();
        }
        TForm1 second(remembering_start_up(config), dialogs);
        QCOMPARE(choices(second), closed_with);
        // The controls show them too, not only the settings.
        QCOMPARE(control<QLineEdit>(second, "Edit1")->text(), QString::fromStdString(photos.folder()));
        QCOMPARE(control<QLabel>(second, "Label4")->text(), QStringLiteral("30%"));
        QVERIFY(control<QWidget>(second, "SpinEdit1")->isVisibleTo(&second));
        QVERIFY(!control<QSlider>(second, "TrackBar1")->isEnabled());
        QVERIFY(control<QCheckBox>(second, "CheckBox10")->isChecked());
        QVERIFY(control<QAction>(second, "SaveAsWebp1")->isChecked());
        // The recorder still answers with the quality set above, so opening the dialog changes
        // nothing; what counts is the choice it was opened with, the size limit of 120 included.
        trigger(second, "Quality1");
        QVERIFY(dialogs.quality_started_with == (QualityChoice{35, true, 120}));

        // Kept again when a run starts, with the window still open.
        for (const char* name : {"CheckBox6", "RadioButton1", "CheckBox7"})
            click(second, name);
        for (const char* name : {"KeepMetadata1", "AutoOrient1", "SaveAsOriginal1", "KeepTransparency1"})
            trigger(second, name);
        // The limit is switched off here while its number stays, so the kept file has to drop a
        // limit that it held before.
        dialogs.next_quality = QualityChoice{100, false, 120};
        trigger(second, "Quality1");
        click(second, "Button3");
        // The photo folder is empty, so the run ends with a message and writes no pictures. The
        // choices must be kept all the same, since that happens at the start.
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.shown.size(), std::size_t{1}, 20000);
        const QString started_with = choices(second);
        // Without this difference the third window could match merely by reading what the first
        // one had left in the file.
        QVERIFY(started_with != closed_with);
        TForm1 third(remembering_start_up(config), dialogs);
        QCOMPARE(choices(third), started_with);
    }

    void the_output_folder_comes_back_and_replacing_never_does()
    {
        TempDir config, out;
        RecordingDialogs dialogs;
        {
            TForm1 window(remembering_start_up(config), dialogs);
            dialogs.next_folder = QString::fromStdString(out.path().string());
            click(window, "OutputFolderButton");
            trigger(window, "Replace1");
            // Makes sure that replacing was really on when the window closed; otherwise its
            // absence later would prove nothing.
            QVERIFY(window.run_settings().replace);
            window.close();
        }
        // A file of an older version that kept it is not heard either.
        QSettings(QString::fromStdString(config.file("fotos-verkleinern.conf")), QSettings::IniFormat)
            .setValue(QStringLiteral("options/replace"), true);
        // The temporary `QSettings` above has written its value by now: its destructor runs at the
        // end of that statement and syncs the file.
        TForm1 second(remembering_start_up(config), dialogs);
        const RunSettings settings = second.run_settings();
        QVERIFY(settings.output_mode == OutputMode::output_folder);
        QCOMPARE(QString::fromStdString(settings.output_folder), QString::fromStdString(out.folder()));
        QCOMPARE(control<QLineEdit>(second, "OutputFolder")->text(), QString::fromStdString(out.folder()));
        // Replacing must be off in all three places: in the settings a run would use, in the
        // menu's tick and in the notice shown in the window.
        QVERIFY(!settings.replace);
        QVERIFY(!control<QAction>(second, "Replace1")->isChecked());
        QVERIFY(!control<QWidget>(second, "ReplaceInForce")->isVisibleTo(&second));
    }

    void language_is_kept_only_once_picked()
    {
        TempDir config;
        RecordingDialogs dialogs;
        // Builds a window as a start under the given locale would and only reads its language,
        // without closing it or picking anything.
        const auto language_after = [&](int language_id) {
            TForm1 window(remembering_start_up(config, language_id), dialogs);
            return window.language();
        };
        // Untouched, the locale decides at each start.
        {
            TForm1 english(remembering_start_up(config, 1033), dialogs);
            english.close();
        }
        // Had the window above kept the English that came from its locale, 1031 would now start in
        // English.
        QVERIFY(language_after(1031) == Language::german);
        // Picked, it wins over the locale from then on.
        {
            TForm1 window(remembering_start_up(config, 1031), dialogs);
            window.InEnglish();
            window.close();
        }
        QVERIFY(language_after(1031) == Language::english);
        {
            // A start that reads a picked language and closes without picking again must hand it
            // on, not drop it as untouched.
            TForm1 window(remembering_start_up(config, 1031), dialogs);
            window.close();
        }
        QVERIFY(language_after(1031) == Language::english);
        {
            TForm1 window(remembering_start_up(config, 1033), dialogs);
            window.InDeutsch();
            window.close();
        }
        // 1033 alone would give English, so German can only come from the file.
        QVERIFY(language_after(1033) == Language::german);
    }

    void the_list_of_sizes_comes_back_in_a_new_window()
    {
        TempDir config;
        const QString file = QString::fromStdString(config.file("fotos-verkleinern.conf"));
        RecordingDialogs dialogs;
        // Untouched, the ready-made list is not kept: it follows the language.
        {
            TForm1 window(remembering_start_up(config), dialogs);
            window.close();
        }
        QVERIFY(!QSettings(file, QSettings::IniFormat).childGroups().contains(QStringLiteral("sizes")));

        std::vector<NamedSize> list = ready_made_sizes(Language::german);
        // Ticked before the first entry is erased, as that moves this one from index 3 to 2. It is
        // the entry named "Quadrat" expected below. The erased, ticked and added entries make the
        // list differ from the ready-made one in length, order and content.
        list[3].ticked = true;
        list.erase(list.begin());
        list.push_back({"Klein ä", {SizeKind::stretch, 50, 64, 48}, true});
        {
            TForm1 window(remembering_start_up(config), dialogs);
            dialogs.next_sizes = list;
            trigger(window, "Sizes1");
            window.close();
        }
        // Started under the other locale on purpose: a ready-made list would have English names
        // here, while the kept one must come back with its own.
        TForm1 second(remembering_start_up(config, 1033), dialogs);
        QVERIFY(second.named_sizes() == list);
        // A run gets just the two ticked sizes, in the list's order. The stretch entry turns into
        // `Lengths{64, 48}`; its percentage of 50 plays no part.
        QVERIFY(second.run_settings().sizes ==
                (std::vector<LabelledSize>{{Fill{1080, 1080}, "Quadrat"}, {Lengths{64, 48}, "Klein ä"}}));
        QCOMPARE(control<QLabel>(second, "SizesInUse")->text(), QStringLiteral("Sizes from the list: Quadrat, Klein ä"));
        QVERIFY(!control<QSlider>(second, "TrackBar1")->isEnabled());
    }

    void a_folder_gone_since_falls_back()
    {
        TempDir config;
        TempDir parent;
        const std::filesystem::path photos = parent.path() / "Urlaub";
        std::filesystem::create_directory(photos);
        RecordingDialogs dialogs;
        {
            TForm1 window(remembering_start_up(config), dialogs);
            choose_folder(window, dialogs, photos);
            // A second choice besides the folder, to show at the end that a missing folder costs
            // only itself and not the rest of the file.
            click(window, "CheckBox1");
            window.close();
        }
        // `remove` takes a single empty directory, which is why `photos` lies inside `parent` and
        // stays empty.
        std::filesystem::remove(photos);
        TForm1 window(remembering_start_up(config), dialogs);
        QCOMPARE(window.source_folder(), QStringLiteral("/nowhere/"));
        QCOMPARE(control<QLineEdit>(window, "Edit1")->text(), QStringLiteral("/nowhere/"));
        QVERIFY(window.run_settings().include_subfolders);
    }

    void a_selection_is_not_kept_and_start_paths_win()
    {
        TempDir config;
        TempDir photos;
        TempDir other;
        const std::string picture = photos.file("a.jpg");
        // One byte is enough, as no run starts here; the path only has to name an existing file.
        fv::test::write_file(picture, std::vector<std::uint8_t>{0});
        RecordingDialogs dialogs;
        {
            TForm1 window(remembering_start_up(config), dialogs);
            choose_folder(window, dialogs, photos.path());
            window.close();
        }
        // Files named at start are worked on; the folder kept is the one picked before.
        {
            StartUp start_up = remembering_start_up(config);
            // A file together with a folder makes a selection. A single folder, as further down,
            // becomes the source folder instead.
            start_up.sources = {picture, other.path().string()};
            TForm1 window(start_up, dialogs);
            QVERIFY(window.run_settings().sources == start_up.sources);
            QCOMPARE(control<QLineEdit>(window, "Edit1")->text(),
                     QStringLiteral("1 Bild und 1 Verzeichnis ausgewählt"));
            window.close();
        }
        {
            TForm1 window(remembering_start_up(config), dialogs);
            // The selection window was closed too, so this shows that closing it neither kept the
            // selection nor overwrote the folder.
            QVERIFY(window.run_settings().sources.empty());
            QCOMPARE(window.source_folder(), QString::fromStdString(photos.folder()));
            window.close();
        }
        // One folder named at start wins over the kept one, and is kept in its place.
        {
            StartUp start_up = remembering_start_up(config);
            start_up.sources = {other.path().string()};
            TForm1 window(start_up, dialogs);
            QCOMPARE(window.source_folder(), QString::fromStdString(other.folder()));
            window.close();
        }
        TForm1 window(remembering_start_up(config), dialogs);
        QCOMPARE(window.source_folder(), QString::fromStdString(other.folder()));
    }

    void a_damaged_file_gives_what_it_can_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("expected");
        const QString defaults = QStringLiteral(
            "folder=/nowhere/ sub=0 types=100000000 mode=0 name=Neu percent=50 fixed=0 x=0/800 y=0/600 lang=en "
            "options=000000000 as= quality=90 max=0 pattern=");
        // The bytes begin with a zero, so the length is passed on explicitly; taken as a C string
        // the file would be empty. The 1 subtracted is the literal's own terminator.
        constexpr char garbage[] = "\x00\xff[[\n=\x01\n[General\n";
        QTest::newRow("not a settings file") << QByteArray(garbage, sizeof garbage - 1) << defaults;
        // Numbers out of range go to the nearest bound (500 percent to 99, width 0 to 1, quality 0
        // to 1), text that is no number gives the default (height 600). `true` switches on, `yes`
        // and `1` do not. With both metadata keys set, stripping wins. An empty name is kept as
        // empty; the relative folder and the pattern with a slash are dropped.
        QTest::newRow("out of range and misspelt")
            << QByteArray("[General]\nfolder=relative/Bilder\npercent=500\nwidth=0\nheight=abc\n"
                          "types=\"all,jpg, bogus\"\ntarget=sideways\nsubfolders=yes\nfixed_size=true\n"
                          "language=fr\nname=\n[options]\nkeep_metadata=true\nstrip_metadata=true\n"
                          "keep_transparency=1\nsave_as=tiff\nquality=0\nsize_limit_kb=-5\nname_pattern=../{name}\n")
            << QStringLiteral("folder=/nowhere/ sub=0 types=110000000 mode=0 name= percent=99 fixed=1 x=0/1 y=0/600 "
                              "lang=en options=001000000 as= quality=1 max=0 pattern=");
        // One of the newer formats checks their box, which stands for all four.
        QTest::newRow("an unquoted type list")
            << QByteArray("[General]\ntypes=png,bmp,webp\nwidth=40000\n[options]\nsave_as=jxl\nquality=250\n"
                          "size_limit_kb=99999999\nname_pattern={name}-{width}\n")
            << QStringLiteral("folder=/nowhere/ sub=0 types=001011111 mode=0 name=Neu percent=50 fixed=0 x=0/32768 "
                              "y=0/600 lang=en options=000000000 as=jxl quality=100 max=1023998976 "
                              "pattern={name}-{width}");
    }
    void a_damaged_file_gives_what_it_can()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, expected);
        TempDir config;
        // Binary, so the bytes reach the file unchanged. The stream is a temporary, closed at the
        // end of the statement and thus before the window reads the file.
        std::ofstream(config.file("fotos-verkleinern.conf"), std::ios::binary)
            .write(file.constData(), static_cast<std::streamsize>(file.size()));
        RecordingDialogs dialogs;
        TForm1 window(remembering_start_up(config, 1033), dialogs);
        // In the last row width 40000 becomes 32768, quality 250 becomes 100 and the size limit
        // stops at 999999 KB, which is 999999 × 1024 = 1023998976 bytes.
        QCOMPARE(choices(window), expected);
    }

    void the_file_is_in_the_users_config_folder()
    {
        TempDir home;
        // Points to a folder that does not exist yet. The variable has to stay set until the end
        // of the test, as the calls below read it.
        const ScopedVariable config("XDG_CONFIG_HOME", QByteArray::fromStdString(home.file("config")));
        const QString expected = QString::fromStdString(home.file("config/fotos-verkleinern/fotos-verkleinern.conf"));
        QCOMPARE(default_choices_file(), expected);
        QCOMPARE(system_start_up().choices_file, expected);
        // Saving makes the folder it needs.
        save_choices(expected, RunSettings{}, SizeControls{}, false, std::nullopt);
        QVERIFY(std::filesystem::is_regular_file(expected.toStdString()));
    }
};

}  // namespace fv::ui::test

QTEST_MAIN(fv::ui::test::WindowMemoryTest)
#include "window_memory_test.moc"
