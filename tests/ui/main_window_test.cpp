// The window's controls, their interlocks, the options menu, the two
// languages, the about box and the folder picker.
#include "recording_dialogs.h"
#include "support/temp_dir.h"
#include "ui/about_box.h"
#include "ui/folder_picker.h"
#include "ui/spin_edit.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QtTest>

#include <filesystem>
#include <map>

namespace fv::ui::test {

namespace {

// The options menu's items in their order, with their captions and settings.
struct OptionRow {
    const char* name;
    const char* german;
    const char* english;
    bool RunSettings::*setting;
};
const OptionRow option_rows[]{
    {"AutoOrient1", "Fotos aufrecht drehen", "Turn photos upright", &RunSettings::auto_orient},
    {"KeepMetadata1", "Metadaten behalten", "Keep metadata", &RunSettings::keep_metadata},
    {"StripMetadata1", "Alle Metadaten entfernen", "Strip all metadata", &RunSettings::strip_metadata},
    {"OnlyShrink1", "Nur verkleinern, nie vergrößern", "Only shrink, never enlarge", &RunSettings::only_shrink},
    {"KeepGoing1", "Bei Fehlern weitermachen", "Keep going on errors", &RunSettings::keep_going},
    {"KeepTimes1", "Dateidatum übernehmen", "Keep file dates", &RunSettings::keep_times},
    {"Fast1", "Schnell", "Fast", &RunSettings::fast},
};

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    template <class Control = QWidget>
    static Control* control(TForm1& window, const char* name)
    {
        auto* found = window.findChild<Control*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    static QCheckBox* box(TForm1& window, const char* name) { return control<QCheckBox>(window, name); }

    // Every type box's state, "ALLE" first, then JPG, PNG, GIF, BMP.
    static QString type_boxes(TForm1& window)
    {
        QString states;
        for (const char* name : {"CheckBox6", "CheckBox2", "CheckBox3", "CheckBox4", "CheckBox5"})
            states += box(window, name)->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
        return states;
    }

    // Every text the language switch may touch, by object name.
    static std::map<QString, QString> texts(TForm1& window)
    {
        std::map<QString, QString> all{{QStringLiteral("caption"), window.windowTitle()},
                                       {QStringLiteral("about"), window.about_box().title()}};
        for (const QLabel* label : window.findChildren<QLabel*>())
            all[label->objectName()] = label->text();
        for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
            all[button->objectName()] = button->text();
        for (const QAction* action : window.findChildren<QAction*>())
            all[action->objectName()] = action->text();
        all[QStringLiteral("Sprache1")] = control<QMenu>(window, "Sprache1")->title();
        all[QStringLiteral("Optionen1")] = control<QMenu>(window, "Optionen1")->title();
        return all;
    }

    // Types text into a length field as the user would, then leaves it.
    static void type_and_leave(SpinEdit& spin, const QString& text)
    {
        spin.selectAll();
        QTest::keyClicks(&spin, text);
        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(&spin, &leave);
    }

private slots:
    void start_state()
    {
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        QCOMPARE(window.windowTitle(), QStringLiteral("KORVAL Fotos verkleinern"));
        QCOMPARE(control<QLineEdit>(window, "Edit1")->text(), QStringLiteral("/nowhere/"));
        QCOMPARE(control<QLineEdit>(window, "Edit2")->text(), QStringLiteral("Neu"));
        QCOMPARE(control<QLabel>(window, "Label4")->text(), QStringLiteral("50%"));
        QCOMPARE(control<QSlider>(window, "TrackBar1")->value(), 50);
        QCOMPARE(type_boxes(window), QStringLiteral("10000"));
        QVERIFY(control<QRadioButton>(window, "RadioButton1")->isChecked());
        QVERIFY(!box(window, "CheckBox1")->isChecked());
        QVERIFY(!box(window, "CheckBox7")->isChecked());
        for (const char* name : {"CheckBox8", "SpinEdit1", "CheckBox9", "SpinEdit2"})
            QVERIFY2(!control(window, name)->isVisibleTo(&window), name);
        QVERIFY(control<QAction>(window, "English1")->isEnabled());
        QVERIFY(!control<QAction>(window, "Deutsch1")->isEnabled());

        const RunSettings settings = window.run_settings();
        QCOMPARE(settings.source_folder, std::string("/nowhere/"));
        QCOMPARE(settings.name_text, std::string("Neu"));
        QCOMPARE(settings.percentage, 50);
        QCOMPARE(settings.x_length, 800);
        QCOMPARE(settings.y_length, 600);
        QVERIFY(settings.types.all && !settings.fixed_size && settings.output_mode == OutputMode::new_folder);
        QVERIFY(settings.language == Language::german);
        QCOMPARE(settings.jobs, 0u);
    }

    void type_box_interlocks()
    {
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        box(window, "CheckBox2")->click();
        QCOMPARE(type_boxes(window), QStringLiteral("01000"));
        box(window, "CheckBox3")->click();
        box(window, "CheckBox4")->click();
        QCOMPARE(type_boxes(window), QStringLiteral("01110"));
        // The fourth type turns into "ALLE".
        box(window, "CheckBox5")->click();
        QCOMPARE(type_boxes(window), QStringLiteral("10000"));
        // "ALLE" off by a click leaves all five off.
        box(window, "CheckBox6")->click();
        QCOMPARE(type_boxes(window), QStringLiteral("00000"));
        // "ALLE" on turns the chosen types off.
        box(window, "CheckBox2")->click();
        box(window, "CheckBox4")->click();
        QCOMPARE(type_boxes(window), QStringLiteral("01010"));
        box(window, "CheckBox6")->click();
        QCOMPARE(type_boxes(window), QStringLiteral("10000"));
        // A type clicked off again only turns "ALLE" off.
        box(window, "CheckBox3")->click();
        box(window, "CheckBox3")->click();
        QCOMPARE(type_boxes(window), QStringLiteral("00000"));
        const TypeFlags types = window.run_settings().types;
        QVERIFY(!types.all && !types.jpg && !types.png && !types.gif && !types.bmp);
    }

    void fixed_size_shows_lengths_and_locks_the_track_bar()
    {
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        auto* slider = control<QSlider>(window, "TrackBar1");
        box(window, "CheckBox7")->click();
        for (const char* name : {"CheckBox8", "SpinEdit1", "CheckBox9", "SpinEdit2"})
            QVERIFY2(control(window, name)->isVisibleTo(&window), name);
        QVERIFY(!slider->isEnabled());
        QVERIFY(!box(window, "CheckBox8")->isChecked() && !box(window, "CheckBox9")->isChecked());
        QVERIFY(control<QLabel>(window, "Label4")->isVisibleTo(&window));

        box(window, "CheckBox8")->click();
        control<SpinEdit>(window, "SpinEdit1")->setValue(640);
        box(window, "CheckBox7")->click();
        for (const char* name : {"CheckBox8", "SpinEdit1", "CheckBox9", "SpinEdit2"})
            QVERIFY2(!control(window, name)->isVisibleTo(&window), name);
        QVERIFY(slider->isEnabled());
        // Hidden lengths keep what they were.
        const RunSettings settings = window.run_settings();
        QVERIFY(settings.x_on && !settings.y_on && !settings.fixed_size);
        QCOMPARE(settings.x_length, 640);
    }

    void track_bar_sets_percentage_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("label");
        QTest::newRow("1") << 1 << QStringLiteral("1%");
        QTest::newRow("99") << 99 << QStringLiteral("99%");
    }
    void track_bar_sets_percentage()
    {
        QFETCH(int, position);
        QFETCH(QString, label);
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        control<QSlider>(window, "TrackBar1")->setValue(position);
        QCOMPARE(control<QLabel>(window, "Label4")->text(), label);
        QCOMPARE(window.run_settings().percentage, position);
    }

    void length_fields_clamp_and_read_non_numbers_as_one_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("0") << QStringLiteral("0") << 1 << QStringLiteral("1");
        QTest::newRow("above range") << QStringLiteral("40000") << 32768 << QStringLiteral("32768");
        QTest::newRow("negative") << QStringLiteral("-7") << 1 << QStringLiteral("1");
        QTest::newRow("not an integer") << QStringLiteral("12-3") << 1 << QStringLiteral("1");
        QTest::newRow("plus sign") << QStringLiteral("+250") << 250 << QStringLiteral("250");
        QTest::newRow("letters refused") << QStringLiteral("1a2b") << 12 << QStringLiteral("12");
    }
    void length_fields_clamp_and_read_non_numbers_as_one()
    {
        QFETCH(QString, typed);
        QFETCH(int, value);
        QFETCH(QString, shown);
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        auto* spin = control<SpinEdit>(window, "SpinEdit2");
        type_and_leave(*spin, typed);
        QCOMPARE(spin->value(), value);
        QCOMPARE(spin->text(), shown);
        QCOMPARE(window.run_settings().y_length, value);
    }

    void twelve_minus_three_reads_as_one_while_typed()
    {
        // The start button reads what is typed even if the field never lost the focus.
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        auto* spin = control<SpinEdit>(window, "SpinEdit1");
        spin->selectAll();
        QTest::keyClicks(spin, QStringLiteral("12-3"));
        QCOMPARE(spin->text(), QStringLiteral("12-3"));
        QCOMPARE(window.run_settings().x_length, 1);
    }

    void language_round_trip()
    {
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        box(window, "CheckBox1")->click();
        box(window, "CheckBox3")->click();
        control<QSlider>(window, "TrackBar1")->setValue(30);
        const std::map<QString, QString> german = texts(window);

        window.InEnglish();
        QCOMPARE(window.windowTitle(), QStringLiteral("KORVAL Image Resizer"));
        QCOMPARE(window.about_box().title(), QStringLiteral("Image Resizer"));
        QCOMPARE(control<QMenu>(window, "Sprache1")->title(), QStringLiteral("Language"));
        QCOMPARE(control<QLabel>(window, "Label3")->text(), QStringLiteral("Degree of the image resizing"));
        QCOMPARE(box(window, "CheckBox6")->text(), QStringLiteral("ALL"));
        QCOMPARE(control<QPushButton>(window, "Button1")->text(), QStringLiteral("select"));
        QCOMPARE(control<QPushButton>(window, "Button3")->text(), QStringLiteral("Resize images now!"));
        QVERIFY(!control<QAction>(window, "English1")->isEnabled());
        QVERIFY(control<QAction>(window, "Deutsch1")->isEnabled());
        QVERIFY(window.run_settings().language == Language::english);
        // Texts that do not follow the language.
        QCOMPARE(box(window, "CheckBox2")->text(), QStringLiteral("JPG"));
        QCOMPARE(window.about_box().windowTitle(), QStringLiteral("KORVAL Computersoftware"));
        QCOMPARE(control<QAction>(window, "KORVALComputersoftware1")->text(), QStringLiteral("KORVAL Computersoftware"));

        window.InDeutsch();
        QVERIFY(texts(window) == german);
        QVERIFY(window.run_settings().language == Language::german);
        QVERIFY(control<QAction>(window, "English1")->isEnabled());
        // No option changed on the way.
        QVERIFY(box(window, "CheckBox1")->isChecked());
        QCOMPARE(type_boxes(window), QStringLiteral("00100"));
        QCOMPARE(window.run_settings().percentage, 30);
    }

    void options_menu_starts_off_in_both_languages()
    {
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        auto* menu = control<QMenu>(window, "Optionen1");
        QCOMPARE(window.menuBar()->actions().back(), menu->menuAction());
        QCOMPARE(menu->actions().size(), qsizetype(std::size(option_rows)));
        QCOMPARE(menu->title(), QStringLiteral("Optionen"));
        const RunSettings settings = window.run_settings();
        for (std::size_t i = 0; i < std::size(option_rows); ++i) {
            const OptionRow& row = option_rows[i];
            auto* item = control<QAction>(window, row.name);
            QCOMPARE(menu->actions().at(qsizetype(i)), item);
            QVERIFY2(item->isCheckable() && !item->isChecked() && !(settings.*row.setting), row.name);
            QCOMPARE(item->text(), QString::fromUtf8(row.german));
        }

        window.InEnglish();
        QCOMPARE(menu->title(), QStringLiteral("Options"));
        for (const OptionRow& row : option_rows)
            QCOMPARE(control<QAction>(window, row.name)->text(), QString::fromUtf8(row.english));
    }

    void each_option_item_sets_its_own_setting()
    {
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        for (const OptionRow& row : option_rows) {
            auto* item = control<QAction>(window, row.name);
            item->trigger();
            const RunSettings on = window.run_settings();
            for (const OptionRow& other : option_rows)
                QVERIFY2(on.*other.setting == (&other == &row), other.name);
            item->trigger();
            QVERIFY2(!(window.run_settings().*row.setting), row.name);
        }
    }

    void keep_and_strip_metadata_exclude_each_other()
    {
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        auto* keep = control<QAction>(window, "KeepMetadata1");
        auto* strip = control<QAction>(window, "StripMetadata1");
        keep->trigger();
        strip->trigger();
        QVERIFY(strip->isChecked() && !keep->isChecked());
        keep->trigger();
        QVERIFY(keep->isChecked() && !strip->isChecked());
        // Either one unchecked again leaves both off.
        keep->trigger();
        QVERIFY(!keep->isChecked() && !strip->isChecked());
        const RunSettings settings = window.run_settings();
        QVERIFY(!settings.keep_metadata && !settings.strip_metadata);
    }

    void start_up_language_data()
    {
        QTest::addColumn<int>("language_id");
        QTest::addColumn<bool>("english");
        QTest::newRow("German, Germany") << 1031 << false;
        QTest::newRow("German, Austria") << 3079 << true;
        QTest::newRow("German, Switzerland") << 2055 << true;
        QTest::newRow("English") << 1033 << true;
    }
    void start_up_language()
    {
        QFETCH(int, language_id);
        QFETCH(bool, english);
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(language_id), dialogs);
        QCOMPARE(window.windowTitle(),
                 english ? QStringLiteral("KORVAL Image Resizer") : QStringLiteral("KORVAL Fotos verkleinern"));
        QCOMPARE(window.about_box().title(), english ? QStringLiteral("Image Resizer") : QStringLiteral("Fotos verkleinern"));
        QCOMPARE(control<QLabel>(window, "Label1")->text(),
                 english ? QStringLiteral("Source directory of images:") : QStringLiteral("Quellverzeichnis der Bilder:"));
        QCOMPARE(control<QAction>(window, "Deutsch1")->isEnabled(), english);
        QVERIFY(window.run_settings().language == (english ? Language::english : Language::german));
    }

    void about_box_is_fixed_and_shows_its_picture()
    {
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        TForm2& about = window.about_box();
        QVERIFY(!about.isVisible());
        QCOMPARE(about.minimumSize(), about.maximumSize());
        const auto* picture = about.findChild<QLabel*>(QStringLiteral("Image1"));
        QVERIFY(picture && !picture->pixmap().isNull());
    }

    void folder_button_sets_the_source_folder()
    {
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        auto* button = control<QPushButton>(window, "Button1");
        dialogs.next_folder = QStringLiteral("/tmp/Urlaub");
        button->click();
        QCOMPARE(dialogs.picker_started_at, QStringLiteral("/nowhere/"));
        QCOMPARE(window.source_folder(), QStringLiteral("/tmp/Urlaub/"));
        QCOMPARE(control<QLineEdit>(window, "Edit1")->text(), QStringLiteral("/tmp/Urlaub/"));
        // The root needs no "/" added; a cancelled picker changes nothing.
        dialogs.next_folder = QStringLiteral("/");
        button->click();
        QCOMPARE(window.source_folder(), QStringLiteral("/"));
        dialogs.next_folder.reset();
        button->click();
        QCOMPARE(window.source_folder(), QStringLiteral("/"));
        // What is typed into the folder field is never used.
        control<QLineEdit>(window, "Edit1")->setText(QStringLiteral("/elsewhere/"));
        QCOMPARE(window.run_settings().source_folder, std::string("/"));
    }

    void first_source_folder_is_the_pictures_folder()
    {
        fv::test::TempDir home;
        const QByteArray saved_home = qgetenv("HOME");
        const QByteArray saved_config = qgetenv("XDG_CONFIG_HOME");
        const bool had_config = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("HOME", QByteArray::fromStdString(home.path().string()));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home.file(".config")));
        const QString home_folder = QString::fromStdString(home.folder());
        // No pictures folder: the home folder.
        const QString without = pictures_folder();
        std::filesystem::create_directory(home.path() / "Pictures");
        const QString with = pictures_folder();
        qputenv("HOME", saved_home);
        if (had_config)
            qputenv("XDG_CONFIG_HOME", saved_config);
        else
            qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(without, home_folder);
        QCOMPARE(with, home_folder + QStringLiteral("Pictures/"));
    }

    void folder_picker_asks_before_creating_a_folder()
    {
        fv::test::TempDir temp;
        const QString start = QString::fromStdString(temp.path().string());
        const QString missing = start + QStringLiteral("/Neu/Tief");
        int asked = 0;
        bool answer = false;
        FolderPicker picker(nullptr, start, [&](const QString& path) {
            ++asked;
            [&] { QCOMPARE(path, missing); }();
            return answer;
        });
        // The picker opens at the start folder.
        QCOMPARE(picker.typed_folder(), start);

        // No keeps the picker open and creates nothing.
        picker.set_typed_folder(QStringLiteral("Neu/Tief"));
        picker.accept();
        QCOMPARE(asked, 1);
        QCOMPARE(picker.result(), int(QDialog::Rejected));
        QVERIFY(!std::filesystem::exists(temp.path() / "Neu"));

        // Yes creates it with its parents.
        answer = true;
        picker.accept();
        QCOMPARE(asked, 2);
        QCOMPARE(picker.result(), int(QDialog::Accepted));
        QCOMPARE(picker.chosen_folder(), missing);
        QVERIFY(std::filesystem::is_directory(temp.path() / "Neu" / "Tief"));

        // An existing folder is taken without a question; an empty name is refused.
        FolderPicker again(nullptr, QStringLiteral("/does/not/exist"), [&](const QString&) { return ++asked, true; });
        QCOMPARE(again.typed_folder(), QDir::currentPath());
        again.set_typed_folder(start);
        again.accept();
        QCOMPARE(again.chosen_folder(), start);
        FolderPicker empty(nullptr, start, [&](const QString&) { return ++asked, true; });
        empty.set_typed_folder(QString());
        empty.accept();
        QCOMPARE(empty.result(), int(QDialog::Rejected));
        QCOMPARE(asked, 2);
    }
};

}  // namespace fv::ui::test

QTEST_MAIN(fv::ui::test::MainWindowTest)
#include "main_window_test.moc"
