// The window's controls, their interlocks, the options menu, the two
// languages, the keyboard, the about box, the folder picker, the quality
// dialog, the list of sizes, the command line and a selection of files named
// at start or dropped.
#include "recording_dialogs.h"
#include "support/temp_dir.h"
#include "ui/about_box.h"
#include "ui/design_scale.h"
#include "ui/folder_picker.h"
#include "ui/quality_dialog.h"
#include "ui/spin_edit.h"
#include "ui/window_arguments.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QtTest>

#include <cmath>
#include <filesystem>
#include <map>


namespace fv::ui::test {

namespace {

// The options menu's items in their order, with their captions and settings:
// a switch, or the metadata policy the item sets.
struct OptionRow {
    // Object name of the menu item, by which control() finds the QAction in the window.
    const char* name;
    const char* german;
    // Both captions are UTF-8 and are read with fromUtf8, since the German ones hold umlauts. The
    // "&" in them is part of the text compared: it marks the item's mnemonic.
    const char* english;
    // Points to the bool in RunSettings that the item switches. Null marks an item that sets a
    // metadata policy instead, and then option_on looks at policy.
    bool RunSettings::*setting;
    // Read only where setting is null. The default, appearance, is what the window reports with
    // neither metadata item checked, so a row with a null setting has to name another policy or it
    // would count as on from the start.
    MetadataPolicy policy = MetadataPolicy::appearance;
};
// The order is tested, and so is the place of the last row:
// options_menu_starts_off_in_both_languages expects the rows before it above the separator and
// KeepTransparency1 below, after the "Speichern als" menu. A new photo option therefore goes in
// before the last row.
const OptionRow option_rows[]{
    {"AutoOrient1", "Fotos &aufrecht drehen", "Turn photos &upright", &RunSettings::auto_orient},
    {"KeepMetadata1", "&Metadaten behalten", "&Keep metadata", nullptr, MetadataPolicy::all},
    {"StripMetadata1", "Alle Metadaten &entfernen", "&Strip all metadata", nullptr, MetadataPolicy::none},
    {"OnlyShrink1", "&Nur verkleinern, nie vergrößern", "&Only shrink, never enlarge", &RunSettings::only_shrink},
    {"KeepGoing1", "Bei &Fehlern weitermachen", "Keep &going on errors", &RunSettings::keep_going},
    {"KeepTimes1", "&Dateidatum übernehmen", "Keep file &dates", &RunSettings::keep_times},
    {"Replace1", "Originale e&rsetzen", "&Replace originals", &RunSettings::replace},
    {"Fast1", "&Schnell", "&Fast", &RunSettings::fast},
    {"KeepTransparency1", "&Transparenz behalten", "Keep &transparency", &RunSettings::keep_transparency},
};

bool option_on(const RunSettings& settings, const OptionRow& row)
{
    return row.setting != nullptr ? settings.*row.setting : settings.metadata == row.policy;
}

// The "Speichern als" items in their order and the format each sets.
struct FormatRow {
    const char* name;
    // Null for the one item whose caption follows the language; the options menu test checks that
    // caption in both languages. The others read the same in either and are plain ASCII, so
    // fromLatin1 is enough for them.
    const char* caption;
    // What run_settings().result_format must hold once the item is chosen; empty keeps the
    // original format.
    const char* extension;
};
// In menu order, compared index by index with the menu's actions. The first row has to be the item
// that is checked when the window opens.
const FormatRow format_rows[]{
    {"SaveAsOriginal1", nullptr, ""},  {"SaveAsJpg1", "&JPEG", "jpg"}, {"SaveAsPng1", "&PNG", "png"},
    {"SaveAsWebp1", "&WebP", "webp"},   {"SaveAsAvif1", "&AVIF", "avif"}, {"SaveAsHeic1", "&HEIC", "heic"},
    {"SaveAsJxl1", "JPEG &XL", "jxl"}, {"SaveAsBmp1", "&BMP", "bmp"},   {"SaveAsGif1", "&GIF", "gif"},
};

}  // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data runs first and fills a
// table, and its partner then runs once per row, taking the columns by name with QFETCH. The
// functions under plain "private" are helpers and are not run. Tests that need a window build
// their own, so nothing carries over between them; the RecordingDialogs is declared before the
// window, which keeps using it, and so is destroyed after it.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    static QCheckBox* box(TForm1& window, const char* name) { return control<QCheckBox>(window, name); }

    // Every type box's state, "ALLE" first, then JPG, PNG, GIF, BMP and the newer formats.
    static QString type_boxes(TForm1& window)
    {
        QString states;
        // The order of the names fixes the meaning of the digits the tests compare, and it is not
        // the order of the numbers: CheckBox6 is "ALLE" and comes first. So "100000" is "ALLE"
        // alone and "010001" is JPG with the newer formats.
        for (const char* name : {"CheckBox6", "CheckBox2", "CheckBox3", "CheckBox4", "CheckBox5", "CheckBox10"})
            states += box(window, name)->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
        return states;
    }

    // Every text the language switch may touch, by object name.
    static std::map<QString, QString> texts(TForm1& window)
    {
        // Two texts that belong to windows rather than to named controls get keys of their own.
        std::map<QString, QString> all{{QStringLiteral("caption"), window.windowTitle()},
                                       {QStringLiteral("about"), window.about_box().title()}};
        // The object name is the key, so of several widgets with the same name, or with none, only
        // the last one found is kept. A label has to have a name of its own for a wrong text in it
        // to be noticed.
        for (const QLabel* label : window.findChildren<QLabel*>())
            all[label->objectName()] = label->text();
        for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
            all[button->objectName()] = button->text();
        for (const QAction* action : window.findChildren<QAction*>())
            all[action->objectName()] = action->text();
        // A menu's title is a property of the QMenu itself, so it is fetched by name rather than
        // through the searches for labels and buttons.
        for (const char* menu : {"Sprache1", "Optionen1", "SaveAs1"})
            all[QString::fromLatin1(menu)] = control<QMenu>(window, menu)->title();
        all[QStringLiteral("source")] = control<QLineEdit>(window, "Edit1")->text();
        all[QStringLiteral("source hint")] = control<QLineEdit>(window, "Edit1")->toolTip();
        all[QStringLiteral("newer hint")] = box(window, "CheckBox10")->toolTip();
        return all;
    }

    // Types text into a length field as the user would, then leaves it.
    static void type_and_leave(SpinEdit& spin, const QString& text)
    {
        // With the old number selected, the first key replaces it; otherwise the digits would be
        // added to what the field already shows.
        spin.selectAll();
        QTest::keyClicks(&spin, text);
        // The window in these tests is not shown, so the field has no real focus to lose. The
        // event is made by hand and sent directly; sendEvent returns only after the field has
        // handled it, so the caller can read the corrected text at once.
        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(&spin, &leave);
    }

private slots:
    // Looks at the start values twice, first in the controls and then in run_settings() and
    // size_controls(), so that a value shown correctly but not handed on to the run fails as well.
    void start_state()
    {
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        QCOMPARE(window.windowTitle(), QStringLiteral("KORVAL Fotos verkleinern"));
        QCOMPARE(control<QLineEdit>(window, "Edit1")->text(), QStringLiteral("/nowhere/"));
        QCOMPARE(control<QLineEdit>(window, "Edit2")->text(), QStringLiteral("Neu"));
        QCOMPARE(control<QLabel>(window, "Label4")->text(), QStringLiteral("50%"));
        QCOMPARE(control<QSlider>(window, "TrackBar1")->value(), 50);
        QCOMPARE(type_boxes(window), QStringLiteral("100000"));
        QVERIFY(control<QRadioButton>(window, "RadioButton1")->isChecked());
        QVERIFY(!box(window, "CheckBox1")->isChecked());
        QVERIFY(!box(window, "CheckBox7")->isChecked());
        // isVisibleTo asks whether the control would be seen if the window were. isVisible() would
        // be false for each child of a window that was never shown, and the check would then pass
        // whatever the controls do.
        for (const char* name : {"CheckBox8", "SpinEdit1", "CheckBox9", "SpinEdit2"})
            QVERIFY2(!control(window, name)->isVisibleTo(&window), name);
        QVERIFY(control<QAction>(window, "English1")->isEnabled());
        // The menu entry of the language in use is the disabled one, so a German window offers
        // only English.
        QVERIFY(!control<QAction>(window, "Deutsch1")->isEnabled());

        const RunSettings settings = window.run_settings();
        QCOMPARE(settings.source_folder, std::string("/nowhere/"));
        QCOMPARE(settings.name_text, std::string("Neu"));
        QVERIFY(settings.size == (SizeChoice(Percentage{50})));
        // size_controls() reports the raw state of the controls, the hidden length fields
        // included. That is why 800 and 600 can be read here while the run's size is 50 percent.
        const SizeControls size = window.size_controls();
        QCOMPARE(size.x_length, 800);
        QCOMPARE(size.y_length, 600);
        QVERIFY(settings.types.all && !size.fixed_size && settings.output_mode == OutputMode::new_folder);
        QVERIFY(settings.language == Language::german);
        QCOMPARE(settings.jobs, 0u);
        QVERIFY(settings.sources.empty());
        QVERIFY(box(window, "CheckBox1")->isEnabled());
        QCOMPARE(settings.result_format, std::string());
        QVERIFY(!settings.keep_transparency);
        QCOMPARE(settings.quality, 90);
        QCOMPARE(settings.max_size, std::uint64_t{0});
    }

    // One long walk: each step starts from the boxes the step before left, so the order of the
    // clicks matters. click() is used because it toggles a box as the user would and sets off the
    // interlocks.
    void type_box_interlocks()
    {
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        // Choosing a type while "ALLE" is on turns "ALLE" off: 100000 becomes 010000.
        box(window, "CheckBox2")->click();
        QCOMPARE(type_boxes(window), QStringLiteral("010000"));
        box(window, "CheckBox3")->click();
        box(window, "CheckBox4")->click();
        box(window, "CheckBox5")->click();
        QCOMPARE(type_boxes(window), QStringLiteral("011110"));
        // The fifth type turns into "ALLE", whichever comes last.
        box(window, "CheckBox10")->click();
        // Without the rule the boxes would stand at 011111. A full set of types is the same choice
        // as "ALLE", so it is shown as 100000.
        QCOMPARE(type_boxes(window), QStringLiteral("100000"));
        // "ALLE" off by a click leaves all six off.
        box(window, "CheckBox6")->click();
        QCOMPARE(type_boxes(window), QStringLiteral("000000"));
        // "ALLE" on turns the chosen types off, the newer formats' box too.
        box(window, "CheckBox2")->click();
        box(window, "CheckBox10")->click();
        QCOMPARE(type_boxes(window), QStringLiteral("010001"));
        box(window, "CheckBox6")->click();
        QCOMPARE(type_boxes(window), QStringLiteral("100000"));
        // A type clicked off again only turns "ALLE" off.
        box(window, "CheckBox10")->click();
        // The first click gives 000001 and the second 000000. "ALLE" does not come back by itself
        // when the last type is taken away.
        box(window, "CheckBox10")->click();
        QCOMPARE(type_boxes(window), QStringLiteral("000000"));
        // Six empty boxes reach the run as just that: neither the "all" flag nor a single chosen
        // type.
        const TypeSelection types = window.run_settings().types;
        QVERIFY(!types.all && types.chosen.none());
    }

    // A single box stands for four entries of the format table. JPG is ticked beside it to show
    // that the two choices add up and that png, gif and bmp stay out.
    void newer_formats_box_sets_all_four_types()
    {
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        QCheckBox* newer = box(window, "CheckBox10");
        QCOMPARE(newer->toolTip(), QStringLiteral("HEIC/HEIF, AVIF, WebP und JPEG XL"));
        newer->click();
        box(window, "CheckBox2")->click();
        const TypeSelection types = window.run_settings().types;
        QVERIFY(!types.all);
        const std::pair<const char*, bool> chosen[]{{"jpg", true},  {"png", false}, {"gif", false},
                                                    {"bmp", false}, {"heic", true}, {"avif", true},
                                                    {"webp", true}, {"jxl", true}};
        // The result of format_named is dereferenced without a check, so the names listed above
        // have to be in the format table.
        for (const auto& [name, on] : chosen)
            QCOMPARE(types.chosen.test(*format_named(format_table(), name)), on);
        window.InEnglish();
        QCOMPARE(newer->toolTip(), QStringLiteral("HEIC/HEIF, AVIF, WebP and JPEG XL"));
        // The caption fits beside BMP on the type row.
        QVERIFY(newer->x() > box(window, "CheckBox5")->geometry().right());
        QVERIFY(newer->geometry().right() < control<QLineEdit>(window, "Edit1")->geometry().right());
        // Up to 8 pixels less than the size hint are accepted. With a hint of 120, for example, a
        // width of 112 still passes and 111 does not.
        QVERIFY(newer->width() >= newer->sizeHint().width() - 8);
    }

    // Checks that ticking the fixed size swaps which controls are in use without losing what
    // either side holds: the percentage survives while the lengths are shown, and the lengths
    // survive while they are hidden.
    void fixed_size_shows_lengths_and_locks_the_track_bar()
    {
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        auto* slider = control<QSlider>(window, "TrackBar1");
        box(window, "CheckBox7")->click();
        for (const char* name : {"CheckBox8", "SpinEdit1", "CheckBox9", "SpinEdit2"})
            QVERIFY2(control(window, name)->isVisibleTo(&window), name);
        QVERIFY(!slider->isEnabled());
        // Showing the lengths ticks neither of them. Until the user does so, neither the X nor the
        // Y length is switched on.
        QVERIFY(!box(window, "CheckBox8")->isChecked() && !box(window, "CheckBox9")->isChecked());
        QVERIFY(control<QLabel>(window, "Label4")->isVisibleTo(&window));

        box(window, "CheckBox8")->click();
        control<SpinEdit>(window, "SpinEdit1")->setValue(640);
        box(window, "CheckBox7")->click();
        for (const char* name : {"CheckBox8", "SpinEdit1", "CheckBox9", "SpinEdit2"})
            QVERIFY2(!control(window, name)->isVisibleTo(&window), name);
        QVERIFY(slider->isEnabled());
        // Hidden lengths keep what they were.
        const SizeControls size = window.size_controls();
        // CheckBox8 and SpinEdit1 are the X side, so x_on is true with 640, while y_on stays
        // false.
        QVERIFY(size.x_on && !size.y_on && !size.fixed_size);
        QCOMPARE(size.x_length, 640);
        // With the fixed size off the run takes the track bar's 50 percent, although x_on is still
        // set and 640 is still held.
        QVERIFY(window.run_settings().size == (SizeChoice(Percentage{50})));
        box(window, "CheckBox7")->click();
        // Ticking the box again brings 640 back. The Y length is nullopt because CheckBox9 is off,
        // whatever number SpinEdit2 contains.
        QVERIFY(window.run_settings().size == (SizeChoice(Lengths{640, std::nullopt})));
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
        // setValue emits the slider's change signal just as dragging does, so label and settings
        // are updated along the user's path.
        control<QSlider>(window, "TrackBar1")->setValue(position);
        QCOMPARE(control<QLabel>(window, "Label4")->text(), label);
        QCOMPARE(window.size_controls().percentage, position);
        QVERIFY(window.run_settings().size == (SizeChoice(Percentage{position})));
    }

    // Each row gives what is typed, the number that must be read from it and the text the field
    // must show after it is left. The range runs from 1 to 32768, and what cannot be read as an
    // integer counts as 1.
    void length_fields_clamp_and_read_non_numbers_as_one_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("0") << QStringLiteral("0") << 1 << QStringLiteral("1");
        QTest::newRow("above range") << QStringLiteral("40000") << 32768 << QStringLiteral("32768");
        QTest::newRow("negative") << QStringLiteral("-7") << 1 << QStringLiteral("1");
        // The minus sign can be typed, so the field does hold "12-3" for a while; as that is no
        // integer it becomes 1, not 12 or 9.
        QTest::newRow("not an integer") << QStringLiteral("12-3") << 1 << QStringLiteral("1");
        QTest::newRow("plus sign") << QStringLiteral("+250") << 250 << QStringLiteral("250");
        // Letters are turned away key by key, so only 1 and 2 arrive and the field holds a valid
        // 12. This differs from "12-3", where the whole text arrives and is then rejected.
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
        // The typed text is corrected when the field is left, so value and text are compared only
        // after the focus event has been handled.
        type_and_leave(*spin, typed);
        QCOMPARE(spin->value(), value);
        QCOMPARE(spin->text(), shown);
        QCOMPARE(window.size_controls().y_length, value);
    }

    void twelve_minus_three_reads_as_one_while_typed()
    {
        // The start button reads what is typed even if the field never lost the focus.
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        auto* spin = control<SpinEdit>(window, "SpinEdit1");
        spin->selectAll();
        QTest::keyClicks(spin, QStringLiteral("12-3"));
        // Proves that the field has not been corrected yet. The 1 read next therefore comes from
        // interpreting the unfinished text and not from a correction made on leaving.
        QCOMPARE(spin->text(), QStringLiteral("12-3"));
        QCOMPARE(window.size_controls().x_length, 1);
    }

    // The options are moved away from their start values before the languages are switched. A
    // switch that rebuilt or reset the controls would go unnoticed if they still stood where they
    // began.
    void language_round_trip()
    {
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        box(window, "CheckBox1")->click();
        box(window, "CheckBox3")->click();
        control<QSlider>(window, "TrackBar1")->setValue(30);
        // A snapshot of the German texts after the options were changed, to be compared with the
        // texts after going to English and back.
        const std::map<QString, QString> german = texts(window);

        window.InEnglish();
        QCOMPARE(window.windowTitle(), QStringLiteral("KORVAL Image Resizer"));
        QCOMPARE(window.about_box().title(), QStringLiteral("Image Resizer"));
        QCOMPARE(control<QMenu>(window, "Sprache1")->title(), QStringLiteral("&Language"));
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
        QCOMPARE(control<QAction>(window, "KORVALComputersoftware1")->text(), QStringLiteral("&KORVAL Computersoftware"));

        window.InDeutsch();
        // Compares the two maps as a whole, so a text that InEnglish changes and InDeutsch forgets
        // to restore fails here. The failure only says that they differ; printing both maps shows
        // which key it was.
        QVERIFY(texts(window) == german);
        QVERIFY(window.run_settings().language == Language::german);
        QVERIFY(control<QAction>(window, "English1")->isEnabled());
        // No option changed on the way.
        QVERIFY(box(window, "CheckBox1")->isChecked());
        QCOMPARE(type_boxes(window), QStringLiteral("001000"));
        QCOMPARE(window.size_controls().percentage, 30);
    }

    // Builds the expected list of actions first and compares it with the menu in one go, then
    // checks captions and start values in German and the captions once more in English.
    void options_menu_starts_off_in_both_languages()
    {
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        auto* menu = control<QMenu>(window, "Optionen1");
        auto* save_as = control<QMenu>(window, "SaveAs1");
        QCOMPARE(window.menuBar()->actions().back(), menu->menuAction());
        // The photo options, then a separator, "Speichern als", keeping
        // transparency, the list of sizes, the result names and the quality dialog.
        QList<QAction*> expected;
        // Stops one short of the end: the last row, KeepTransparency1, belongs after the
        // "Speichern als" menu and is added there.
        for (std::size_t i = 0; i + 1 < std::size(option_rows); ++i)
            expected.append(control<QAction>(window, option_rows[i].name));
        // Stands for the separator, which has no name to find it by. The entry at the same place
        // in the actual list is set to null too, once it has been checked to be a separator.
        expected.append(nullptr);
        expected.append(save_as->menuAction());
        expected.append(control<QAction>(window, "KeepTransparency1"));
        expected.append(control<QAction>(window, "Sizes1"));
        expected.append(control<QAction>(window, "NamePattern1"));
        expected.append(control<QAction>(window, "Quality1"));
        QList<QAction*> actual = menu->actions();
        // Has to come before the separator is looked up. QCOMPARE leaves the test when it fails,
        // so at() is not reached with an index beyond a menu that is too short. With nine option
        // rows the separator is at index 8 of 14 entries.
        QCOMPARE(actual.size(), expected.size());
        const auto separator = static_cast<qsizetype>(std::size(option_rows) - 1);
        QVERIFY(actual.at(separator)->isSeparator());
        actual[separator] = nullptr;
        QCOMPARE(actual, expected);

        QCOMPARE(menu->title(), QStringLiteral("&Optionen"));
        QCOMPARE(save_as->title(), QStringLiteral("S&peichern als"));
        QCOMPARE(control<QAction>(window, "Quality1")->text(), QStringLiteral("&Qualität und Dateigröße …"));
        QCOMPARE(control<QAction>(window, "Sizes1")->text(), QStringLiteral("&Größen …"));
        QCOMPARE(control<QAction>(window, "NamePattern1")->text(), QStringLiteral("Date&inamen …"));
        QCOMPARE(control<QAction>(window, "SaveAsOriginal1")->text(), QStringLiteral("&Originalformat"));
        const RunSettings settings = window.run_settings();
        for (const OptionRow& row : option_rows) {
            auto* item = control<QAction>(window, row.name);
            // The item's check mark and the setting behind it are both looked at, as the two could
            // disagree.
            QVERIFY2(item->isCheckable() && !item->isChecked() && !option_on(settings, row), row.name);
            QCOMPARE(item->text(), QString::fromUtf8(row.german));
        }

        window.InEnglish();
        QCOMPARE(menu->title(), QStringLiteral("&Options"));
        QCOMPARE(save_as->title(), QStringLiteral("Save &as"));
        QCOMPARE(control<QAction>(window, "Quality1")->text(), QStringLiteral("&Quality and file size …"));
        QCOMPARE(control<QAction>(window, "Sizes1")->text(), QStringLiteral("Si&zes …"));
        QCOMPARE(control<QAction>(window, "NamePattern1")->text(), QStringLiteral("File &names …"));
        QCOMPARE(control<QAction>(window, "SaveAsOriginal1")->text(), QStringLiteral("&Original format"));
        for (const OptionRow& row : option_rows)
            QCOMPARE(control<QAction>(window, row.name)->text(), QString::fromUtf8(row.english));
    }

    // Follows one window through the whole life of the size list: opened and cancelled, accepted
    // with ticked sizes, reopened, made too long for its label, and emptied again. Each step
    // builds on the state the last one left.
    void ticked_sizes_replace_the_size_controls()
    {
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        // Kept for the last line, which checks that leaving the list gives exactly the size the
        // run had at the start.
        const RunSettings plain = window.run_settings();
        box(window, "CheckBox7")->click();  // a fixed size keeps the track bar locked once the list is left
        auto* item = control<QAction>(window, "Sizes1");
        auto* in_use = control<QLabel>(window, "SizesInUse");
        // The controls that a ticked list switches off. Label4 is not among them because it is
        // hidden rather than disabled, its place being taken by the text about the sizes in use.
        const char* size_controls[]{"CheckBox7", "CheckBox8", "SpinEdit1", "CheckBox9", "SpinEdit2", "TrackBar1"};

        // Opened first, the list holds the ready-made sizes in the window's
        // language; cancelled, it changes nothing.
        item->trigger();
        QVERIFY(dialogs.sizes_language == Language::german);
        QVERIFY(dialogs.sizes_started_with == ready_made_sizes(Language::german));
        QVERIFY(window.run_settings().sizes.empty());
        QVERIFY(!in_use->isVisibleTo(&window));

        std::vector<NamedSize> list = ready_made_sizes(Language::german);
        // Entries 1 and 4 of the ready-made sizes are "Web", fitting into 1920 by 1920, and
        // "Vorschau", 320 by 320. These are the two the run must be given, in the order of the
        // list.
        list[1].ticked = true;
        list[4].ticked = true;
        // Added without a tick: it must not reach the run, yet it has to be there when the dialog
        // is opened again.
        list.push_back({"Hälfte", {SizeKind::percent, 50, 1920, 1920}, false});
        dialogs.next_sizes = list;
        item->trigger();
        const RunSettings settings = window.run_settings();
        // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so
        // the commas in the list would otherwise split QVERIFY's argument.
        QVERIFY(settings.sizes == (std::vector<LabelledSize>{{Fit{1920, 1920}, "Web"}, {Fit{320, 320}, "Vorschau"}}));
        for (const char* name : size_controls)
            QVERIFY2(!control(window, name)->isEnabled(), name);
        QVERIFY(in_use->isVisibleTo(&window));
        QVERIFY(!control(window, "Label4")->isVisibleTo(&window));
        QCOMPARE(in_use->text(), QStringLiteral("Größen aus der Liste: Web, Vorschau"));
        window.InEnglish();
        // Only the words before the colon are translated. The names belong to the user's list and
        // stay "Web, Vorschau".
        QCOMPARE(in_use->text(), QStringLiteral("Sizes from the list: Web, Vorschau"));
        // Opened again, it shows the list as it was left, names and all.
        dialogs.next_sizes.reset();
        item->trigger();
        QVERIFY(dialogs.sizes_started_with == list);

        // A list too long for the row ends in "…"; the tool tip has it whole.
        list[2].ticked = true;
        list[2].name = std::string(80, 'x');
        dialogs.next_sizes = list;
        item->trigger();
        // The names are now "Web", eighty times x and "Vorschau", too much for the row, so the
        // label is cut while the tool tip checked next has the full text.
        QVERIFY2(in_use->text().endsWith(QChar(0x2026)), qPrintable(in_use->text()));
        QCOMPARE(in_use->toolTip(), QStringLiteral("Sizes from the list: Web, ") + QString(80, QLatin1Char('x')) +
                                        QStringLiteral(", Vorschau"));

        // Unticking all gives the controls back and the run today's size.
        for (NamedSize& size : list)
            size.ticked = false;
        dialogs.next_sizes = list;
        item->trigger();
        QVERIFY(window.run_settings().sizes.empty());
        // The track bar is the exception because the fixed size was ticked at the beginning and
        // still locks it. Comparing with a std::string compares the characters; two char pointers
        // would be compared by address.
        for (const char* name : size_controls)
            QVERIFY2(control(window, name)->isEnabled() == (name != std::string("TrackBar1")), name);
        QVERIFY(!in_use->isVisibleTo(&window));
        QVERIFY(control(window, "Label4")->isVisibleTo(&window));
        box(window, "CheckBox7")->click();
        // With the fixed size off as well nothing locks the track bar any more, which shows that
        // the list and the fixed size each hold their own lock.
        QVERIFY(control(window, "TrackBar1")->isEnabled());
        QVERIFY(window.run_settings().size == plain.size);
    }

    // Until the list has been accepted once it is made anew in the current language. Accepting it
    // turns it into the user's own, even when nothing in it was changed: the English list
    // confirmed here stays English after the switch to German.
    void ready_made_sizes_follow_the_language_until_changed()
    {
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        window.InEnglish();
        QVERIFY(window.named_sizes() == ready_made_sizes(Language::english));
        dialogs.next_sizes = ready_made_sizes(Language::english);
        control<QAction>(window, "Sizes1")->trigger();
        window.InDeutsch();
        QVERIFY(window.named_sizes() == ready_made_sizes(Language::english));
    }

    // Triggers the nine items one after another and after each looks at all nine, so an item that
    // fails to uncheck its neighbour is found whichever pair it is.
    void save_as_items_are_exclusive_and_set_the_result_format()
    {
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        auto* save_as = control<QMenu>(window, "SaveAs1");
        QCOMPARE(save_as->actions().size(), qsizetype(std::size(format_rows)));
        for (std::size_t i = 0; i < std::size(format_rows); ++i) {
            const FormatRow& row = format_rows[i];
            auto* item = control<QAction>(window, row.name);
            QCOMPARE(save_as->actions().at(qsizetype(i)), item);
            QVERIFY2(item->isCheckable() && item->isChecked() == (i == 0), row.name);
            if (row.caption)
                QCOMPARE(item->text(), QString::fromLatin1(row.caption));
        }
        for (const FormatRow& row : format_rows) {
            control<QAction>(window, row.name)->trigger();
            QCOMPARE(window.run_settings().result_format, std::string(row.extension));
            // Both loops go over the same array by reference, so comparing the addresses tells
            // whether it is the same row without comparing names.
            for (const FormatRow& other : format_rows)
                QVERIFY2(control<QAction>(window, other.name)->isChecked() == (&other == &row), other.name);
        }
        // The checked item stays checked when triggered again.
        control<QAction>(window, "SaveAsGif1")->trigger();
        // The loop above ended on GIF, so this trigger met an item that was already checked. An
        // ordinary checkable action would have been switched off by it, leaving no format chosen.
        QCOMPARE(window.run_settings().result_format, std::string("gif"));
    }

    // The recording dialogs note the language and pattern they are opened with and answer with
    // next_name_pattern. Both directions are checked that way: what the window passes in and what
    // it does with the answer.
    void names_item_opens_the_dialog_with_the_current_pattern()
    {
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(1033), dialogs);
        auto* item = control<QAction>(window, "NamePattern1");
        QVERIFY(window.run_settings().name_pattern.empty());
        dialogs.next_name_pattern = "{name}_{width}px";
        item->trigger();
        QVERIFY(dialogs.name_pattern_language == Language::english);
        QCOMPARE(dialogs.name_pattern_started_with, std::string());
        QCOMPARE(window.run_settings().name_pattern, std::string("{name}_{width}px"));

        // A cancelled dialog changes nothing; an emptied pattern gives the default names again.
        dialogs.next_name_pattern.reset();
        item->trigger();
        QCOMPARE(dialogs.name_pattern_started_with, std::string("{name}_{width}px"));
        QCOMPARE(window.run_settings().name_pattern, std::string("{name}_{width}px"));
        // An empty string is an answer, unlike the reset optional before it, which stands for
        // Cancel. It clears the pattern, where Cancel leaves it alone.
        dialogs.next_name_pattern = "";
        item->trigger();
        QVERIFY(window.run_settings().name_pattern.empty());
    }

    // Opens the dialog three times. What the window kept from one answer is seen in what the next
    // opening starts with, so the third, cancelled opening is there only to read back the second
    // answer.
    void quality_item_opens_the_dialog_with_the_current_choice()
    {
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(1033), dialogs);
        auto* item = control<QAction>(window, "Quality1");
        dialogs.next_quality = QualityChoice{40, true, 200};
        item->trigger();
        QVERIFY(dialogs.quality_language == Language::english);
        QVERIFY(dialogs.quality_started_with == QualityChoice{});
        RunSettings settings = window.run_settings();
        QCOMPARE(settings.quality, 40);
        // The dialog counts in kilobytes and the run in bytes: 200 becomes 200 * 1024 = 204800.
        QCOMPARE(settings.max_size, std::uint64_t{200 * 1024});

        // Opened again it starts from there; a limit turned off keeps its size
        // for next time, and a cancelled dialog changes nothing.
        dialogs.next_quality = QualityChoice{75, false, 300};
        item->trigger();
        QVERIFY(dialogs.quality_started_with == (QualityChoice{40, true, 200}));
        dialogs.next_quality.reset();
        item->trigger();
        QVERIFY(dialogs.quality_started_with == (QualityChoice{75, false, 300}));
        settings = window.run_settings();
        QCOMPARE(settings.quality, 75);
        // The limit is off, so the run gets 0, its value for no limit, although the window still
        // remembers the 300 for the dialog.
        QCOMPARE(settings.max_size, std::uint64_t{0});
    }

    void quality_dialog_shows_and_returns_its_choice_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("limit");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("de") << int(Language::german) << QStringLiteral("Qualität und Dateigröße")
                            << QStringLiteral("Höchstens") << QStringLiteral("Abbrechen");
        QTest::newRow("en") << int(Language::english) << QStringLiteral("Quality and file size")
                            << QStringLiteral("At most") << QStringLiteral("Cancel");
    }
    // The dialog is built on its own and never run with exec(), so the test can work its controls
    // one by one. The language comes out of the table as an int and is cast back for window_texts.
    void quality_dialog_shows_and_returns_its_choice()
    {
        QFETCH(int, language);
        QFETCH(QString, title);
        QFETCH(QString, limit);
        QFETCH(QString, cancel);
        QualityDialog dialog(DesignScale(96), window_texts(Language(language)), QualityChoice{}, nullptr);
        QCOMPARE(dialog.windowTitle(), title);
        auto* slider = dialog.findChild<QSlider*>(QStringLiteral("Quality"));
        auto* shown = dialog.findChild<QLabel*>(QStringLiteral("QualityValue"));
        auto* limit_on = dialog.findChild<QCheckBox*>(QStringLiteral("SizeLimit"));
        auto* limit_kb = dialog.findChild<QSpinBox*>(QStringLiteral("SizeLimitKB"));
        // The controls are found by object name, and findChild returns null for a name it does not
        // know. Checking here ends the test cleanly instead of crashing on the first use.
        QVERIFY(slider && shown && limit_on && limit_kb);
        QCOMPARE(limit_on->text(), limit);
        QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("Cancel"))->text(), cancel);
        QCOMPARE(slider->minimum(), 1);
        QCOMPARE(slider->maximum(), 100);
        QCOMPARE(shown->text(), QStringLiteral("90"));
        // The size field is locked while the limit is unticked, and clicking the box further down
        // unlocks it.
        QVERIFY(!limit_on->isChecked() && !limit_kb->isEnabled());
        QVERIFY(dialog.choice() == QualityChoice{});
        // Nothing overlaps: the spin box and its unit sit right of the box's caption.
        QVERIFY(limit_kb->x() > limit_on->geometry().right());
        QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("SizeLimitUnit"))->geometry().right() < dialog.width());

        slider->setValue(1);
        QCOMPARE(shown->text(), QStringLiteral("1"));
        limit_on->click();
        QVERIFY(limit_kb->isEnabled());
        limit_kb->selectAll();
        QTest::keyClicks(limit_kb, QStringLiteral("250"));
        QVERIFY(dialog.choice() == (QualityChoice{1, true, 250}));
        // The size stays within its range.
        limit_kb->setValue(0);
        // 0 lies below the range, so the spin box stops at 1. A ticked limit can thus never turn
        // into the 0 bytes that mean no limit.
        QCOMPARE(dialog.choice().limit_kb, 1);

        // OK and Cancel end it as accepted and rejected.
        dialog.findChild<QPushButton*>(QStringLiteral("OK"))->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        dialog.findChild<QPushButton*>(QStringLiteral("Cancel"))->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    // Each row goes there and back: settings to choice with quality_of, then choice to settings
    // with apply_quality. Values the dialog cannot show are brought into its range on the way, so
    // the way back need not give the original number.
    void quality_choice_maps_onto_the_run_data()
    {
        QTest::addColumn<int>("quality");
        QTest::addColumn<qulonglong>("max_size");
        QTest::addColumn<int>("shown_quality");
        QTest::addColumn<bool>("limit_on");
        QTest::addColumn<int>("limit_kb");
        // No limit still gives the size field a number to show: 500, with the box unticked.
        QTest::newRow("no limit") << 90 << qulonglong(0) << 90 << false << 500;
        QTest::newRow("whole kilobytes") << 55 << qulonglong(300 * 1024) << 55 << true << 300;
        // One byte is shown as 1 KB, since rounding down would give 0, which is no limit at all.
        // On the way back it becomes 1024 bytes.
        QTest::newRow("a part rounds up") << 55 << qulonglong(1) << 55 << true << 1;
        QTest::newRow("beyond the range") << 0 << qulonglong(1) << 1 << true << 1;
        QTest::newRow("above the largest") << 101 << qulonglong(1) << 100 << true << 1;
        // The largest 64-bit number guards the rounding: adding 1023 before dividing by 1024 would
        // wrap round and give 0 instead of the largest size the dialog allows.
        QTest::newRow("huge") << 90 << ~qulonglong(0) << 90 << true << largest_size_limit_kb;
    }
    void quality_choice_maps_onto_the_run()
    {
        QFETCH(int, quality);
        QFETCH(qulonglong, max_size);
        QFETCH(int, shown_quality);
        QFETCH(bool, limit_on);
        QFETCH(int, limit_kb);
        RunSettings settings;
        settings.quality = quality;
        settings.max_size = max_size;
        const QualityChoice choice = quality_of(settings);
        QVERIFY(choice == (QualityChoice{shown_quality, limit_on, limit_kb}));
        RunSettings back;
        apply_quality(choice, back);
        QCOMPARE(back.quality, shown_quality);
        // With the limit off the bytes must be 0 whatever limit_kb says; the first row has 500
        // there. With it on, 300 gives 307200.
        QCOMPARE(back.max_size, limit_on ? std::uint64_t(limit_kb) * 1024 : 0);
    }

    // Switches one item on, compares the settings with every row of the table, and switches it off
    // before the next. An item wired to a neighbour's setting fails twice over: its own is off and
    // the other is on.
    void each_option_item_sets_its_own_setting()
    {
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        for (const OptionRow& row : option_rows) {
            auto* item = control<QAction>(window, row.name);
            item->trigger();
            const RunSettings on = window.run_settings();
            for (const OptionRow& other : option_rows)
                QVERIFY2(option_on(on, other) == (&other == &row), other.name);
            item->trigger();
            QVERIFY2(!option_on(window.run_settings(), row), row.name);
        }
    }

    // Unlike the "Speichern als" items, these two may both be off. Checking one unchecks the
    // other, but triggering the checked one clears it, and the policy falls back to appearance.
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
        QCOMPARE(settings.metadata, MetadataPolicy::appearance);
    }

    // The identifier is compared as a whole and not by its language part: only German as used in
    // Germany starts the window in German, while the Austrian and Swiss identifiers start it in
    // English.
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
        // Deutsch1 can be chosen exactly when the window did not start in German.
        QCOMPARE(control<QAction>(window, "Deutsch1")->isEnabled(), english);
        QVERIFY(window.run_settings().language == (english ? Language::english : Language::german));
    }

    void about_box_is_fixed_and_shows_its_picture()
    {
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        TForm2& about = window.about_box();
        QVERIFY(!about.isVisible());
        // Equal smallest and largest sizes are what keeps the user from resizing the box.
        QCOMPARE(about.minimumSize(), about.maximumSize());
        const auto* picture = about.findChild<QLabel*>(QStringLiteral("Image1"));
        QVERIFY(picture && !picture->pixmap().isNull());
    }

    // The picker has to open at the folder in use, and the folder it returns gets a "/" at the end
    // before it is stored and shown.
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

    // The last column says whether CheckBox1 stays enabled: it does as soon as one folder is in
    // the selection, and is locked when there are only images. The first row names b.bmp before
    // a.jpg on purpose, so that sorting the selection would be noticed.
    void selection_named_at_start_data()
    {
        // Names ending in "/" are folders.
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("german");
        QTest::addColumn<QString>("english");
        QTest::addColumn<bool>("subfolders");
        QTest::newRow("two images") << QStringList{"b.bmp", "a.jpg"} << QStringLiteral("2 Bilder ausgewählt")
                                    << QStringLiteral("2 images selected") << false;
        QTest::newRow("one image") << QStringList{"a.jpg"} << QStringLiteral("1 Bild ausgewählt")
                                   << QStringLiteral("1 image selected") << false;
        QTest::newRow("images and a folder")
            << QStringList{"a.jpg", "Urlaub/", "b.bmp"} << QStringLiteral("2 Bilder und 1 Verzeichnis ausgewählt")
            << QStringLiteral("2 images and 1 directory selected") << true;
        QTest::newRow("folders") << QStringList{"Urlaub/", "Feier/"} << QStringLiteral("2 Verzeichnisse ausgewählt")
                                 << QStringLiteral("2 directories selected") << true;
    }
    void selection_named_at_start()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, german);
        QFETCH(QString, english);
        QFETCH(bool, subfolders);
        fv::test::TempDir temp;
        StartUp start_up = test_start_up();
        QStringList paths;
        for (const QString& name : names) {
            // The closing "/" only marks folders in the table. It is cut off before the path is
            // made, so "Urlaub/" is created and passed to the window as "Urlaub".
            const std::string path = temp.file(name.chopped(name.endsWith(QLatin1Char('/')) ? 1 : 0).toStdString());
            if (name.endsWith(QLatin1Char('/')))
                std::filesystem::create_directory(path);
            else
                fv::test::write_file(path, std::vector<std::uint8_t>{0});
            start_up.sources.push_back(path);
            paths.append(QString::fromStdString(path));
        }
        RecordingDialogs dialogs;
        TForm1 window(start_up, dialogs);
        auto* field = control<QLineEdit>(window, "Edit1");
        QCOMPARE(field->text(), german);
        // The field has room only for the counts; the tool tip lists the paths, one to a line and
        // in the order given.
        QCOMPARE(field->toolTip(), paths.join(QLatin1Char('\n')));
        QCOMPARE(box(window, "CheckBox1")->isEnabled(), subfolders);
        // The run takes the selection in its order; the folder stays for later.
        QVERIFY(window.run_settings().sources == start_up.sources);
        QCOMPARE(window.run_settings().source_folder, std::string("/nowhere/"));
        window.InEnglish();
        // The summary is worded anew when the language changes, so the window has to build it from
        // the selection and not merely keep the German text.
        QCOMPARE(field->text(), english);

        // The folder picker goes back to a folder.
        dialogs.next_folder = folder_of(temp);
        control<QPushButton>(window, "Button1")->click();
        QCOMPARE(field->text(), folder_of(temp) + QLatin1Char('/'));
        QVERIFY(field->toolTip().isEmpty());
        QVERIFY(box(window, "CheckBox1")->isEnabled());
        // Choosing a folder drops the selection altogether, so the run goes back to working on
        // source_folder.
        QVERIFY(window.run_settings().sources.empty());
        QCOMPARE(window.run_settings().source_folder, temp.folder());
    }

    // One folder alone is not treated as a selection: it replaces the source folder, sources stays
    // empty, and the field shows the path instead of a count.
    void one_folder_named_at_start_is_the_source_folder()
    {
        fv::test::TempDir temp;
        StartUp start_up = test_start_up();
        start_up.sources = {temp.path().string()};
        RecordingDialogs dialogs;
        TForm1 window(start_up, dialogs);
        QCOMPARE(window.source_folder(), QString::fromStdString(temp.folder()));
        QCOMPARE(control<QLineEdit>(window, "Edit1")->text(), QString::fromStdString(temp.folder()));
        QVERIFY(window.run_settings().sources.empty());
        QVERIFY(box(window, "CheckBox1")->isEnabled());
    }

    void start_paths_are_made_absolute_and_a_long_list_is_cut()
    {
        // A relative name is completed with the process's current folder, while a path that is
        // already absolute passes through unchanged.
        const StartUp start_up = system_start_up({"a.jpg", "/tmp/b.jpg"});
        QVERIFY(start_up.sources ==
                (std::vector<std::string>{(std::filesystem::current_path() / "a.jpg").string(), "/tmp/b.jpg"}));

        StartUp many = test_start_up();
        for (int i = 0; i < 25; ++i)
            many.sources.push_back("/Bilder/" + std::to_string(i) + ".jpg");
        RecordingDialogs dialogs;
        TForm1 window(many, dialogs);
        const QStringList lines = control<QLineEdit>(window, "Edit1")->toolTip().split(QLatin1Char('\n'));
        // Of the 25 paths the first 20 are listed and one line stands for the other 5, which makes
        // 21 lines.
        QCOMPARE(lines.size(), 21);
        QCOMPARE(lines.front(), QStringLiteral("/Bilder/0.jpg"));
        QCOMPARE(lines.back(), QStringLiteral("… und 5 weitere"));
        // Only the tool tip is cut; the run still gets the whole selection.
        QCOMPARE(window.run_settings().sources.size(), std::size_t{25});
    }

    // Drops go through the same rules as names given at start: files become a selection, a single
    // folder becomes the source folder. In between, a refused drop has to leave the earlier
    // selection as it was.
    void dropped_files_make_the_selection()
    {
        fv::test::TempDir temp;
        const QString first = QString::fromStdString(temp.file("b.jpg"));
        const QString second = QString::fromStdString(temp.file("a.bmp"));
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        QVERIFY(window.acceptDrops());
        // The text fields leave dropped files to the window.
        for (const QLineEdit* field : window.findChildren<QLineEdit*>())
            QVERIFY2(!field->acceptDrops(), qPrintable(field->objectName()));

        QVERIFY(drop_onto(window, {first, second}) == std::pair(true, true));
        QCOMPARE(control<QLineEdit>(window, "Edit1")->text(), QStringLiteral("2 Bilder ausgewählt"));
        // Only images were dropped, so there is no folder whose subfolders could be searched and
        // the box is locked.
        QVERIFY(!box(window, "CheckBox1")->isEnabled());
        QVERIFY(window.run_settings().sources == (std::vector<std::string>{first.toStdString(), second.toStdString()}));

        // What is not on this machine is refused and changes nothing.
        QVERIFY(drop_onto(window, {QStringLiteral("https://example.org/c.jpg")}) == std::pair(false, false));
        QCOMPARE(window.run_settings().sources.size(), std::size_t{2});

        // A folder dropped alone is the source folder again.
        QVERIFY(drop_onto(window, {folder_of(temp)}) == std::pair(true, true));
        QCOMPARE(control<QLineEdit>(window, "Edit1")->text(), QString::fromStdString(temp.folder()));
        QVERIFY(window.run_settings().sources.empty());
        QVERIFY(box(window, "CheckBox1")->isEnabled());
    }

    void first_source_folder_is_the_pictures_folder()
    {
        fv::test::TempDir home;
        // Both variables point into a temporary folder before pictures_folder() is first called.
        // Otherwise the home folder or the user folder settings of the machine running the test
        // would decide the result.
        const ScopedVariable home_variable("HOME", QByteArray::fromStdString(home.path().string()));
        const ScopedVariable config("XDG_CONFIG_HOME", QByteArray::fromStdString(home.file(".config")));
        const QString home_folder = QString::fromStdString(home.folder());
        // No pictures folder: the home folder.
        const QString without = pictures_folder();
        std::filesystem::create_directory(home.path() / "Pictures");
        // Asked a second time within the same process, after the folder was created, so the answer
        // must be looked up on each call and not remembered from the first.
        const QString with = pictures_folder();
        QCOMPARE(without, home_folder);
        QCOMPARE(with, home_folder + QStringLiteral("Pictures/"));
    }

    // The question is passed in as a function, which lets the test count how often it is asked and
    // decide the answer. Both variables are captured by reference, so changing answer later
    // changes what the same picker is told.
    void folder_picker_asks_before_creating_a_folder()
    {
        fv::test::TempDir temp;
        const QString start = QString::fromStdString(temp.path().string());
        const QString missing = start + QStringLiteral("/Neu/Tief");
        int asked = 0;
        bool answer = false;
        FolderPicker picker(nullptr, start, [&](const QString& path) {
            ++asked;
            // QCOMPARE contains a plain return for the case that it fails, which does not fit a
            // function that returns bool. The small lambda around it gives that return a place to
            // go; a mismatch is still recorded, and the callback carries on to give its answer.
            [&] { QCOMPARE(path, missing); }();
            return answer;
        });
        // The desktop's folder dialog, opened at the start folder, which it
        // takes while no name is typed.
        QCOMPARE(picker.fileMode(), QFileDialog::Directory);
        QCOMPARE(picker.directory().absolutePath(), start);
        QCOMPARE(picker.chosen_folder(), start);

        // No keeps the picker open and creates nothing.
        picker.selectFile(QStringLiteral("Neu/Tief"));
        picker.accept();
        QCOMPARE(asked, 1);
        // Rejected is also the result of a dialog that has not ended yet. Here it shows that
        // accept() did not go through after the No.
        QCOMPARE(picker.result(), int(QDialog::Rejected));
        QVERIFY(!std::filesystem::exists(temp.path() / "Neu"));

        // Yes creates it with its parents.
        answer = true;
        // The name typed before is still in the picker, so accepting again asks the same question,
        // this time with Yes as the answer.
        picker.accept();
        QCOMPARE(asked, 2);
        QCOMPARE(picker.result(), int(QDialog::Accepted));
        QCOMPARE(picker.chosen_folder(), missing);
        QVERIFY(std::filesystem::is_directory(temp.path() / "Neu" / "Tief"));

        // A start that is no folder opens where the process is; an existing
        // folder is taken without a question.
        FolderPicker again(nullptr, QStringLiteral("/does/not/exist"), [&](const QString&) { return ++asked, true; });
        QCOMPARE(again.directory().absolutePath(), QDir::currentPath());
        again.selectFile(missing);
        again.accept();
        QCOMPARE(again.result(), int(QDialog::Accepted));
        QCOMPARE(again.chosen_folder(), missing);
        // The second picker raises the same counter when it asks, so an unwanted question about
        // the existing folder would make this 3.
        QCOMPARE(asked, 2);
    }

    // Two items of one menu with the same key would make that key ambiguous. The check is made
    // separately for the menu bar and for each of the three menus, since the same letter may well
    // be used again in another menu.
    void menus_have_a_mnemonic_each_in_both_languages()
    {
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        for (const bool english : {false, true}) {
            if (english)
                window.InEnglish();
            QList<QList<QAction*>> menus{window.menuBar()->actions()};
            for (const char* name : {"Sprache1", "Optionen1", "SaveAs1"})
                menus.append(control<QMenu>(window, name)->actions());
            for (const QList<QAction*>& items : menus) {
                QString keys;
                for (const QAction* item : items) {
                    if (item->isSeparator())
                        continue;
                    const QString text = item->text();
                    const qsizetype at = text.indexOf(QLatin1Char('&'));
                    // Asks for exactly one "&", with a letter or digit straight after it. The
                    // search for a second one also rules out "&&", which would show a plain
                    // ampersand instead of marking a key.
                    QVERIFY2(at >= 0 && at + 1 < text.size() && text.at(at + 1).isLetterOrNumber() &&
                                 text.indexOf(QLatin1Char('&'), at + 1) < 0,
                             qPrintable(text));
                    // Mnemonics do not tell capitals from small letters, so "&S" and "&s" have to
                    // count as the same key.
                    const QChar key = text.at(at + 1).toLower();
                    QVERIFY2(!keys.contains(key), qPrintable(text));
                    keys += key;
                }
            }
        }
    }

    void control_q_quits()
    {
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        window.show();
        // Shortcuts only work in the active window, and the window system activates it some time
        // after show(). Sending the key earlier would make the test fail now and then.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Sent to a text field and not to the window, to show that the shortcut also works while
        // the user is typing there.
        QTest::keyClick(control(window, "Edit2"), Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(!window.isVisible());
    }

    // The expected names are the captions beside the inputs without their closing colon: the label
    // reads "Source directory of images:" and the name is the same text without the ":".
    void inputs_are_named_by_their_captions_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QStringList>("names");  // Edit1, Edit2, TrackBar1, SpinEdit1, SpinEdit2
        QTest::newRow("de") << false
                            << QStringList{"Quellverzeichnis der Bilder", "Name des Verzeichnisses / Präfix",
                                           "Auf wieviel Prozent der Originalgrösse soll verkleinert werden?",
                                           "X-Länge", "Y-Länge"};
        QTest::newRow("en") << true
                            << QStringList{"Source directory of images", "Name of the directory / prefix",
                                           "Degree of the image resizing", "X-Length", "Y-Length"};
    }
    void inputs_are_named_by_their_captions()
    {
        QFETCH(bool, english);
        QFETCH(QStringList, names);
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        if (english)
            window.InEnglish();
        // In the same order as the names in the table's column, since the two lists are matched by
        // index.
        const char* inputs[]{"Edit1", "Edit2", "TrackBar1", "SpinEdit1", "SpinEdit2"};
        for (std::size_t i = 0; i < std::size(inputs); ++i) {
            // As a screen reader asks for it.
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control(window, inputs[i]));
            QVERIFY2(accessible, inputs[i]);
            QCOMPARE(accessible->text(QAccessible::Name), names.at(qsizetype(i)));
        }
    }

    void the_third_choice_puts_results_into_a_folder_picked_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("caption");
        QTest::newRow("de") << false << QStringLiteral("in den Or&dner kopiert:");
        QTest::newRow("en") << true << QStringLiteral("go into the &folder:");
    }
    // The window is really shown here, because the test ends by choosing the radio button through
    // its Alt key, which needs an active window.
    void the_third_choice_puts_results_into_a_folder_picked()
    {
        QFETCH(bool, english);
        QFETCH(QString, caption);
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(english ? 1033 : 1031), dialogs);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* third = control<QRadioButton>(window, "RadioButton3");
        QCOMPARE(third->text(), caption);
        QCOMPARE(control<QLineEdit>(window, "OutputFolder")->text(),
                 english ? QStringLiteral("(no folder chosen)") : QStringLiteral("(kein Ordner gewählt)"));
        // Cancelled, nothing changes; picked, the folder is shown and chosen.
        control<QPushButton>(window, "OutputFolderButton")->click();
        // While no output folder has been picked, the picker starts at the source folder. No
        // answer was set, which counts as Cancel.
        QCOMPARE(dialogs.picker_started_at, QStringLiteral("/nowhere/"));
        QVERIFY(window.run_settings().output_mode == OutputMode::new_folder);
        dialogs.next_folder = QStringLiteral("/tmp/klein");
        control<QPushButton>(window, "OutputFolderButton")->click();
        // Picking a folder chooses the third option too, so the user need not click the radio
        // button as well.
        QVERIFY(third->isChecked());
        QCOMPARE(control<QLineEdit>(window, "OutputFolder")->text(), QStringLiteral("/tmp/klein/"));
        // The folder name or prefix has no part in it.
        QVERIFY(!control<QLineEdit>(window, "Edit2")->isEnabled());
        RunSettings settings = window.run_settings();
        QVERIFY(settings.output_mode == OutputMode::output_folder);
        QCOMPARE(QString::fromStdString(settings.output_folder), QStringLiteral("/tmp/klein/"));
        // The picker opens at the folder chosen; the keyboard reaches the choice by its mnemonic.
        control<QPushButton>(window, "OutputFolderButton")->click();
        QCOMPARE(dialogs.picker_started_at, QStringLiteral("/tmp/klein/"));
        // Moves the choice away first, so that the Alt key below has something to change; it also
        // shows that the name field is unlocked again.
        control<QRadioButton>(window, "RadioButton1")->click();
        QVERIFY(control<QLineEdit>(window, "Edit2")->isEnabled());
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The keys are the letters after "&" in the captions: F in "&folder", D in "Or&dner".
        // Changing a caption's mnemonic means changing it here as well.
        QTest::keyClick(&window, english ? Qt::Key_F : Qt::Key_D, Qt::AltModifier);
        // QTRY_VERIFY keeps handling events and looks again until the button is checked or the
        // time is up, so the test does not depend on the key taking effect at once.
        QTRY_VERIFY(third->isChecked());
        QVERIFY(window.run_settings().output_mode == OutputMode::output_folder);
    }

    void a_typed_source_folder_is_the_one_the_run_works_on()
    {
        fv::test::TempDir photos;
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        auto* field = control<QLineEdit>(window, "Edit1");
        field->selectAll();
        QTest::keyClicks(field, folder_of(photos));
        // Return is what makes the window take over the typed path. It checks that the folder
        // exists and adds the closing "/".
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(window.source_folder(), folder_of(photos) + QLatin1Char('/'));
        QCOMPARE(QString::fromStdString(window.run_settings().source_folder), folder_of(photos) + QLatin1Char('/'));
        QVERIFY(dialogs.shown.empty());
        // A folder that is not there is told in the window's language and changes nothing.
        for (const bool english : {false, true}) {
            if (english)
                window.InEnglish();
            field->selectAll();
            QTest::keyClicks(field, QStringLiteral("/gibt/es/nicht"));
            QTest::keyClick(field, Qt::Key_Return);
            QCOMPARE(dialogs.shown.back().text, english ? QStringLiteral("The directory \"/gibt/es/nicht\" does not exist.")
                                                        : QStringLiteral("Das Verzeichnis „/gibt/es/nicht“ gibt es nicht."));
            // The folder accepted before the loop stays in force after each refused path.
            QCOMPARE(window.source_folder(), folder_of(photos) + QLatin1Char('/'));
        }
        // The start button takes what is typed first, and starts nothing on a folder that is not there.
        const std::size_t told = dialogs.shown.size();
        control<QPushButton>(window, "Button3")->click();
        // Exactly one message more than before the click: the start button checks the typed folder
        // itself, and the run does not begin.
        QCOMPARE(dialogs.shown.size(), told + 1);
        QVERIFY(!window.run_going());
    }

    // Replacing is announced twice, by a line in the window as soon as the option is on and by a
    // question when the run is started. Answering No has to end it there.
    void replacing_the_originals_is_shown_and_asked_for()
    {
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* line = control<QLabel>(window, "ReplaceInForce");
        // isVisible() can be used here because the window is on the screen; in a window never
        // shown it would be false throughout.
        QVERIFY(!line->isVisible());
        control<QAction>(window, "Replace1")->trigger();
        QVERIFY(line->isVisible());
        QVERIFY(line->text().contains(QStringLiteral("Originale werden ersetzt")));
        window.InEnglish();
        QVERIFY(line->text().contains(QStringLiteral("originals will be replaced")));
        // No: nothing starts.
        dialogs.next_answer = false;
        control<QPushButton>(window, "Button3")->click();
        QCOMPARE(dialogs.questions.size(), 1);
        QVERIFY(dialogs.questions.front().contains(QStringLiteral("trash")));
        QVERIFY(!window.run_going());
        // Declining ends the start without any further message.
        QVERIFY(dialogs.shown.empty());
        control<QAction>(window, "Replace1")->trigger();
        QVERIFY(!line->isVisible());
    }

    // Tab order is read from Qt's focus chain, so the test needs neither a visible window nor key
    // presses. The 23 names give the order in which Tab should reach the controls; CheckBox9 does
    // come before CheckBox8.
    void tab_order_follows_the_rows_of_options()
    {
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        const QStringList order{"Edit1",      "Edit2",      "Button3",   "Button2",   "TrackBar1",
                                "RadioButton1", "CheckBox1", "RadioButton2", "RadioButton3", "OutputFolder",
                                "OutputFolderButton", "CheckBox2", "CheckBox3",
                                "CheckBox4",  "CheckBox5",  "CheckBox10", "CheckBox6", "CheckBox7",
                                "CheckBox9",  "CheckBox8",  "SpinEdit1", "SpinEdit2", "Button1"};
        // The focus chain also holds the parts of compound controls; only the named controls count.
        QStringList chain;
        QWidget* widget = control(window, "Edit1");
        // The chain is a ring, so the walk ends when it is back at Edit1. The test comes at the
        // end of the loop because the walk also starts there and would otherwise stop before its
        // first step. The limit on the length ends it once as many named controls have been found
        // as are expected.
        do {
            if (order.contains(widget->objectName()))
                chain.append(widget->objectName());
            widget = widget->nextInFocusChain();
        } while (widget != control(window, "Edit1") && chain.size() < order.size());
        QCOMPARE(chain, order);
    }

    void about_box_is_readable_in_light_and_dark_schemes_data()
    {
        QTest::addColumn<QColor>("window");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("highlighted_text");
        QTest::newRow("light") << QColor(Qt::white) << QColor(Qt::black) << QColor(Qt::white);
        QTest::newRow("dark") << QColor(0x2a, 0x2e, 0x32) << QColor(0xfc, 0xfc, 0xfc) << QColor(Qt::white);
        // A label drawn in the highlight text colour would pass in the plain dark scheme, where
        // that colour is white. Here it is nearly as dark as the window: lightness about 0.13
        // against 0.18, far from the 0.5 asked for, while the normal text with about 0.99 passes.
        QTest::newRow("dark, dark highlight text") << QColor(0x2a, 0x2e, 0x32) << QColor(0xfc, 0xfc, 0xfc)
                                                   << QColor(0x20, 0x20, 0x20);
    }
    void about_box_is_readable_in_light_and_dark_schemes()
    {
        QFETCH(QColor, window);
        QFETCH(QColor, text);
        QFETCH(QColor, highlighted_text);
        // The palette belongs to the whole application, so it is kept and put back at the end for
        // the tests that run after this one. The inner block makes sure the box is gone by then.
        const QPalette before = QApplication::palette();
        QPalette scheme = before;
        scheme.setColor(QPalette::Window, window);
        scheme.setColor(QPalette::WindowText, text);
        scheme.setColor(QPalette::HighlightedText, highlighted_text);
        QApplication::setPalette(scheme);
        {
            TForm2 about(DesignScale(96));
            const QColor background = about.findChild<QWidget*>(QStringLiteral("Panel1"))->palette().color(QPalette::Window);
            for (const char* name : {"Label1", "Label2"}) {
                const auto* label = about.findChild<QLabel*>(QString::fromLatin1(name));
                // foregroundRole() gives the role the label is really painted with, so a label set
                // to another role than WindowText is judged by the colour the user sees.
                const QColor shown = label->palette().color(label->foregroundRole());
                QVERIFY2(std::abs(shown.lightnessF() - background.lightnessF()) > 0.5, name);
            }
        }
        QApplication::setPalette(before);
    }

    // Each row lists the arguments, the action they lead to, the paths collected and the first
    // unknown option. Action is stored as an int and compared as one.
    void window_arguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("unknown");
        using Action = WindowArguments::Action;
        QTest::newRow("nothing") << QStringList{} << int(Action::open) << QStringList{} << QString();
        QTest::newRow("files") << QStringList{"a.jpg", "/b"} << int(Action::open) << QStringList{"a.jpg", "/b"}
                               << QString();
        // A single "-" is not an option but an ordinary path.
        QTest::newRow("- alone is a file") << QStringList{"-"} << int(Action::open) << QStringList{"-"} << QString();
        QTest::newRow("help") << QStringList{"--help"} << int(Action::help) << QStringList{} << QString();
        QTest::newRow("short help") << QStringList{"-h"} << int(Action::help) << QStringList{} << QString();
        QTest::newRow("version after a file")
            << QStringList{"a.jpg", "--version"} << int(Action::version) << QStringList{"a.jpg"} << QString();
        // Help is given even though a wrong option came first.
        QTest::newRow("help wins over a wrong option")
            << QStringList{"--bogus", "--help"} << int(Action::help) << QStringList{} << QString("--bogus");
        // The first unknown option is the one reported, "--bogus" and not "-x", and the path
        // between them is still collected.
        QTest::newRow("unknown long") << QStringList{"--bogus", "a.jpg", "-x"} << int(Action::unknown_option)
                                      << QStringList{"a.jpg"} << QString("--bogus");
        QTest::newRow("unknown short, shaped like a file")
            << QStringList{"-Urlaub.jpg"} << int(Action::unknown_option) << QStringList{} << QString("-Urlaub.jpg");
        // Only the first "--" ends the options. What follows is a path whatever it looks like, a
        // second "--" included.
        QTest::newRow("after --") << QStringList{"a.jpg", "--", "--version", "-Urlaub.jpg", "--"}
                                  << int(Action::open) << QStringList{"a.jpg", "--version", "-Urlaub.jpg", "--"}
                                  << QString();
        QTest::newRow("help after --") << QStringList{"--", "--help"} << int(Action::open)
                                       << QStringList{"--help"} << QString();
    }
    void window_arguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QFETCH(QStringList, paths);
        QFETCH(QString, unknown);
        std::vector<std::string> given;
        for (const QString& argument : arguments)
            given.push_back(argument.toStdString());
        const WindowArguments parsed = parse_window_arguments(given);
        QCOMPARE(int(parsed.action), action);
        // Paths matter when the window opens and are checked for an unknown option too. For help
        // and version they are not compared, so the entries in those rows only describe the
        // arguments.
        if (parsed.action == WindowArguments::Action::open || parsed.action == WindowArguments::Action::unknown_option) {
            QStringList taken;
            for (const std::string& path : parsed.paths)
                taken.append(QString::fromStdString(path));
            QCOMPARE(taken, paths);
        }
        if (parsed.action == WindowArguments::Action::unknown_option)
            QCOMPARE(QString::fromStdString(parsed.unknown), unknown);
    }
};

}  // namespace fv::ui::test

// Supplies main() with the QApplication that widgets need, and runs the class's slots. The class
// is declared in a .cpp file, so the code moc generates for Q_OBJECT has to be included after it,
// which the next line does.
QTEST_MAIN(fv::ui::test::MainWindowTest)
#include "main_window_test.moc"
