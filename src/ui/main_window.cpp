/*
 * Builds the main window, keeps the user's choices and drives one resize run at a time. The
 * controls hold much of the state: run_settings reads a run's options from them and show_choices
 * puts remembered ones back, while members hold what no control shows in full, such as the
 * selection, the output folder, the quality and the named sizes. Button3Click hands the settings
 * to the background run, whose signals return to update_progress, run_finished or run_failed.
 * apply_language writes the captions and needs the controls, the menu and Form2 to exist. A close
 * during a run is put off until the run has ended.
 */
#include "ui/main_window.h"

#include "formats/format_table.h"
#include "platform/errors.h"
#include "platform/system_language.h"
#include "ui/about_box.h"
#include "ui/background_run.h"
#include "ui/design_controls.h"
#include "ui/dialogs.h"
#include "ui/file_system_text.h"
#include "ui/progress_dialog.h"
#include "ui/spin_edit.h"
#include "ui/window_memory.h"
#include "ui/window_texts.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QMessageBox>
#include <QPalette>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <utility>

namespace fv::ui {

namespace {

// An empty folder stays empty, since a slash added to it would name the root. "/home/a" becomes
// "/home/a/", and a folder that ends in a slash is left as it is.
QString with_slash(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// A string_view need not end in a null character, so the length is passed along.
QString text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

bool is_folder(const std::string& path)
{
    // The overload with an error code does not throw for a path that cannot be examined; such a
    // path counts as no folder.
    std::error_code unknown;
    return std::filesystem::is_directory(path, unknown);
}

// "3 Bilder ausgewählt", "1 Bild und 2 Verzeichnisse ausgewählt".
QString selection_caption(const WindowTexts& texts, std::size_t images, std::size_t folders)
{
    // The text for one is used as it stands; only the text for many has a place for the number.
    const auto counted = [](const char* one, const char* many, std::size_t count) {
        return count == 1 ? QString::fromUtf8(one) : QString::fromUtf8(many).arg(count);
    };
    const QString image_text = counted(texts.selection_one_image, texts.selection_images, images);
    const QString folder_text = counted(texts.selection_one_folder, texts.selection_folders, folders);
    // Zero of one kind drops that half: 3 images and 0 folders name the images alone, 1 image and
    // 2 folders go through selection_both. show_source does not ask for a caption when the
    // selection is empty.
    const QString what = images == 0    ? folder_text
                         : folders == 0 ? image_text
                                        : QString::fromUtf8(texts.selection_both).arg(image_text, folder_text);
    return QString::fromUtf8(texts.selection_selected).arg(what);
}

// The selection's paths one a line; a long one ends after the first few, so
// the tool tip stays on the screen.
QString selection_list(const WindowTexts& texts, const std::vector<std::string>& paths)
{
    // With 25 paths the first 20 are listed and the last line speaks of 5 more.
    constexpr std::size_t shown = 20;
    QStringList lines;
    for (std::size_t i = 0; i < std::min(shown, paths.size()); ++i)
        lines.append(from_file_system(paths[i]));
    if (paths.size() > shown)
        lines.append(QString::fromUtf8(texts.selection_more).arg(paths.size() - shown));
    return lines.join(QLatin1Char('\n'));
}

// A caption as a name: without the colon that leads to its field.
QString accessible_name(const char* caption)
{
    QString name = QString::fromUtf8(caption).trimmed();
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name;
}

std::vector<std::string> dropped_paths(const QMimeData& data)
{
    std::vector<std::string> paths;
    // Web addresses and other URLs without a local path are left out. A drag that holds nothing
    // else gives an empty list, which the drag and drop handlers take as nothing to work on.
    for (const QUrl& url : data.urls())
        if (url.isLocalFile())
            paths.push_back(file_system_text(url.toLocalFile()));
    return paths;
}

}  // namespace

QString pictures_folder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The desktop may name a pictures folder that was never created, so the home folder stands in
    // for it.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return with_slash(folder);
}

StartUp system_start_up(const std::vector<std::string>& paths)
{
    StartUp start_up;
    start_up.system_language_id = system_default_language_id();
    // Without a screen the colour depth keeps the default that StartUp gives it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        start_up.display_bits_per_pixel = screen->depth();
    start_up.source_folder = pictures_folder();
    start_up.codecs = &format_table();
    start_up.choices_file = default_choices_file();
    for (const std::string& path : paths) {
        // Relative arguments are resolved against the directory the process runs in. That matters
        // for a single folder, which becomes the source folder: show_choices takes back absolute
        // folders only. A path that cannot be resolved is kept as given.
        std::error_code unknown;
        const std::filesystem::path absolute = std::filesystem::absolute(path, unknown);
        start_up.sources.push_back(unknown ? path : absolute.string());
    }
    return start_up;
}

TForm1::TForm1(const StartUp& start_up, Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), scale_(DesignScale::of_screen()), dialogs_(dialogs),
      source_folder_(start_up.source_folder), choices_file_(start_up.choices_file),
      run_(std::make_unique<BackgroundRun>(start_up.codecs ? *start_up.codecs : format_table(),
                                           CodecContext{start_up.display_bits_per_pixel}))
{
    setObjectName(QStringLiteral("Form1"));
    // Comes before the fonts are made, so that they can already find the substitutes.
    use_font_substitutes();
    setFont(scale_.font(QString::fromLatin1(ms_sans_serif), 16));
    create_controls();
    create_menu();
    set_tab_order();
    // The design's 602 is the height of the controls alone; the menu bar's height comes on top.
    resize(scale_(792), scale_(602) + menuBar()->sizeHint().height());

    Edit2->setText(QStringLiteral("Neu"));
    // The slider was set to 50 before its signal was connected, so TrackBar1Change has not run and
    // the member is set by hand.
    percentage_ = 50;
    Language language = language_for_id(start_up.system_language_id);
    if (!choices_file_.isEmpty()) {
        const RememberedChoices remembered = load_choices(choices_file_);
        // Needs the controls and the menu in place, as it writes to both. It also replaces the
        // start-up source folder if the remembered one still exists.
        show_choices(remembered.settings, remembered.size);
        named_sizes_ = remembered.sizes;
        // A remembered language counts only if the user once picked it in the menu; otherwise the
        // window goes on following the system's language.
        if (remembered.language_chosen) {
            language = remembered.settings.language;
            language_chosen_ = true;
        }
    }
    // Runs after the remembered choices, so that paths given at the start win over the remembered
    // folder. Without any paths it changes nothing.
    select(start_up.sources);
    setAcceptDrops(true);

    connect(run_.get(), &BackgroundRun::progressed, this, &TForm1::update_progress);
    connect(run_.get(), &BackgroundRun::finished, this, &TForm1::run_finished);
    connect(run_.get(), &BackgroundRun::failed, this, &TForm1::run_failed);

    // Must exist before apply_language, which sets its title; the window is its parent and deletes
    // it.
    Form2 = new TForm2(scale_, this);
    // Fills the captions that are still empty and refreshes the views of the source, the output
    // folder and the size. The refresh is needed because show_choices may have shown the size in
    // force before named_sizes_ was loaded, and select may have written its caption before the
    // language was settled.
    apply_language(language);
    // Last, because apply_language may have widened the window to fit its captions.
    place_on_screen();
}

// BackgroundRun is a complete type here, as its unique_ptr needs in order to delete it. Destroying
// it stops a run still going and waits for its thread.
TForm1::~TForm1() = default;

void TForm1::create_controls()
{
    const QFont heading = scale_.font(QString::fromLatin1(times_new_roman), 23);
    const QFont option = scale_.font(QString::fromLatin1(times_new_roman), 20);
    const QFont big_button = scale_.font(QString::fromLatin1(times_new_roman), 30);
    const QFont plain = font();

    auto* client = new QWidget(this);
    auto* client_layout = new QHBoxLayout(client);
    client_layout->setContentsMargins(0, 0, 0, 0);
    // The panel keeps its width and takes the window's height; the controls
    // keep their places whatever the window's size.
    Panel1 = new QFrame(client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Box | QFrame::Plain);
    Panel1->setFixedWidth(scale_(792));
    Panel1->setMinimumHeight(scale_(602));
    client_layout->addWidget(Panel1);
    client_layout->addStretch();
    // A screen smaller than the design (a laptop at scale factor 2) scrolls
    // the controls instead of pushing the title and buttons off the screen.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("Scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the client grow with the viewport, so the panel can take the window's height; below the
    // panel's minimum size the scroll bars appear.
    scroll->setWidgetResizable(true);
    scroll->setWidget(client);
    setCentralWidget(scroll);

    // The places are left, top, width and height in the design's pixels at 120 per inch. On a
    // screen of 96 per inch the factor is 0.8, so a left edge of 712 lands at about 570.
    QFrame* p = Panel1;
    Label1 = add_control<QLabel>(p, "Label1", scale_, {16, 8, 259, 26}, heading);
    Edit1 = add_control<QLineEdit>(p, "Edit1", scale_, {16, 40, 689, 24}, plain);
    // Button1 is a sibling of the panel and not its child, hence the raise to keep it above the
    // panel. keep_rows_apart must therefore measure it separately from the panel's children.
    Button1 = add_control<QPushButton>(client, "Button1", scale_, {712, 40, 75, 25}, plain);
    Button1->raise();
    CheckBox1 = add_control<QCheckBox>(p, "CheckBox1", scale_, {16, 72, 313, 17}, option);
    Label6 = add_control<QLabel>(p, "Label6", scale_, {16, 104, 456, 26}, heading);
    CheckBox6 = add_control<QCheckBox>(p, "CheckBox6", scale_, {16, 144, 73, 17}, option);
    CheckBox2 = add_control<QCheckBox>(p, "CheckBox2", scale_, {96, 144, 57, 17}, option);
    CheckBox3 = add_control<QCheckBox>(p, "CheckBox3", scale_, {160, 144, 65, 17}, option);
    CheckBox4 = add_control<QCheckBox>(p, "CheckBox4", scale_, {232, 144, 65, 17}, option);
    CheckBox5 = add_control<QCheckBox>(p, "CheckBox5", scale_, {304, 144, 65, 17}, option);
    CheckBox10 = add_control<QCheckBox>(p, "CheckBox10", scale_, {376, 144, 113, 17}, option);
    Label5 = add_control<QLabel>(p, "Label5", scale_, {16, 176, 203, 26}, heading);
    RadioButton1 = add_control<QRadioButton>(p, "RadioButton1", scale_, {16, 208, 281, 25}, option);
    RadioButton2 = add_control<QRadioButton>(p, "RadioButton2", scale_, {304, 208, 177, 25}, option);
    // The third choice's row, and the line that warns of replaced originals,
    // push the rows below down by 64.
    RadioButton3 = add_control<QRadioButton>(p, "RadioButton3", scale_, {16, 240, 249, 25}, option);
    OutputFolder = add_control<QLineEdit>(p, "OutputFolder", scale_, {272, 240, 329, 24}, plain);
    OutputFolderButton = add_control<QPushButton>(p, "OutputFolderButton", scale_, {608, 240, 97, 25}, plain);
    Label2 = add_control<QLabel>(p, "Label2", scale_, {16, 272, 307, 26}, heading);
    Edit2 = add_control<QLineEdit>(p, "Edit2", scale_, {16, 304, 689, 24}, plain);
    ReplaceInForce = add_control<QLabel>(p, "ReplaceInForce", scale_, {16, 336, 689, 25}, plain);
    Label3 = add_control<QLabel>(p, "Label3", scale_, {16, 368, 592, 26}, heading);
    CheckBox7 = add_control<QCheckBox>(p, "CheckBox7", scale_, {16, 400, 281, 25}, option);
    CheckBox8 = add_control<QCheckBox>(p, "CheckBox8", scale_, {320, 400, 97, 25}, option);
    SpinEdit1 = add_control<SpinEdit>(p, "SpinEdit1", scale_, {416, 400, 81, 26}, plain);
    CheckBox9 = add_control<QCheckBox>(p, "CheckBox9", scale_, {504, 400, 97, 25}, option);
    SpinEdit2 = add_control<SpinEdit>(p, "SpinEdit2", scale_, {600, 400, 81, 26}, plain);
    Label4 = add_control<QLabel>(p, "Label4", scale_, {336, 432, 48, 29},
                                 scale_.font(QString::fromLatin1(ms_sans_serif), 23));
    // Shares its row with Label4, which it would cover; show_size_in_force shows one of the two
    // and hides the other.
    sizes_in_use_ = add_control<QLabel>(p, "SizesInUse", scale_, {16, 432, 689, 29}, option);
    TrackBar1 = add_control<QSlider>(p, "TrackBar1", scale_, {16, 472, 689, 45}, plain);
    Button3 = add_control<QPushButton>(p, "Button3", scale_, {24, 528, 289, 57}, big_button);
    Button2 = add_control<QPushButton>(p, "Button2", scale_, {360, 528, 337, 57}, big_button);

    // The field only displays output_folder_, which output_folder_click changes; typing into it
    // would have no effect on a run.
    OutputFolder->setReadOnly(true);
    QPalette warning = ReplaceInForce->palette();
    warning.setColor(QPalette::WindowText, QColor(0xb0, 0x00, 0x20));
    ReplaceInForce->setPalette(warning);
    QFont bold = ReplaceInForce->font();
    bold.setBold(true);
    ReplaceInForce->setFont(bold);
    // Hidden until the replace option is ticked; show_replace_in_force then follows that item.
    ReplaceInForce->hide();

    CheckBox6->setChecked(true);
    RadioButton1->setChecked(true);
    for (SpinEdit* length : {SpinEdit1, SpinEdit2})
        length->setRange(1, 32768);
    // The values come after the range, as a spin box cuts a value to the range it has at that
    // moment.
    SpinEdit1->setValue(800);
    SpinEdit2->setValue(600);
    // Matches CheckBox7, which starts unticked; CheckBox7Click shows these parts when it is
    // ticked.
    for (QWidget* fixed_size_part : std::initializer_list<QWidget*>{CheckBox8, SpinEdit1, CheckBox9, SpinEdit2})
        fixed_size_part->hide();
    sizes_in_use_->setAlignment(Qt::AlignCenter);
    sizes_in_use_->hide();
    // Files dropped onto a text field make the selection instead of typing their names.
    for (QLineEdit* field : Panel1->findChildren<QLineEdit*>())
        field->setAcceptDrops(false);
    // A box of one format shows that format's caption; the newer formats' box says its own in each language.
    for (const FormatRow& row : format_table())
        if (!row.type_caption.empty())
            set_button_text(type_box(row), std::string(row.type_caption).c_str());
    // Written by hand, because the slider's signal is connected further down and does not announce
    // the first 50.
    set_label_text(Label4, "50%");
    TrackBar1->setOrientation(Qt::Horizontal);
    // The ends leave out 0 % and 100 %, so the slider alone can neither empty a picture nor keep
    // its size.
    TrackBar1->setRange(1, 99);
    TrackBar1->setValue(50);
    TrackBar1->setTickInterval(1);
    TrackBar1->setTickPosition(QSlider::TicksBelow);

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(OutputFolderButton, &QPushButton::clicked, this, &TForm1::output_folder_click);
    // Results in a folder of their own take no folder name or prefix.
    connect(RadioButton3, &QRadioButton::toggled, this, [this](bool in_output_folder) {
        // Hangs on toggled and not on clicked, so the fields also follow when show_choices or
        // output_folder_click sets the button from code.
        Label2->setEnabled(!in_output_folder);
        Edit2->setEnabled(!in_output_folder);
    });
    // Enter takes the typed folder at once; without it the text waits for Button3Click, which
    // calls the same method.
    connect(Edit1, &QLineEdit::returnPressed, this, &TForm1::take_typed_source);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(TrackBar1, &QSlider::valueChanged, this, &TForm1::TrackBar1Change);
    // toggled also fires for show_choices, so a remembered fixed size shows its fields without a
    // click.
    connect(CheckBox7, &QCheckBox::toggled, this, &TForm1::CheckBox7Click);
    // Only the user's clicks run the interlocks; the states they set do not.
    for (QCheckBox* type : single_types())
        connect(type, &QCheckBox::clicked, this, &TForm1::type_box_click);
    // As for the single types, clicked keeps setChecked calls from code out of the interlock. With
    // toggled, the two handlers would set off one another.
    connect(CheckBox6, &QCheckBox::clicked, this, &TForm1::CheckBox6Click);
}

// The entries made here with an empty text get their captions in apply_language. Menu options that
// are plain switches go through add_option, which is what makes them appear in the loops of
// apply_language, run_settings and show_choices.
void TForm1::create_menu()
{
    Sprache1 = menuBar()->addMenu(QString());
    Sprache1->setObjectName(QStringLiteral("Sprache1"));
    English1 = Sprache1->addAction(QString(), this, &TForm1::InEnglish);
    English1->setObjectName(QStringLiteral("English1"));
    Deutsch1 = Sprache1->addAction(QString(), this, &TForm1::InDeutsch);
    Deutsch1->setObjectName(QStringLiteral("Deutsch1"));
    KORVALComputersoftware1 = menuBar()->addAction(QStringLiteral("&KORVAL Computersoftware"));
    KORVALComputersoftware1->setObjectName(QStringLiteral("KORVALComputersoftware1"));
    connect(KORVALComputersoftware1, &QAction::triggered, this, &TForm1::about_click);

    Optionen1 = menuBar()->addMenu(QString());
    Optionen1->setObjectName(QStringLiteral("Optionen1"));
    // Ties a menu item to its caption and to the bool it stands for, both as pointers to members.
    // A new switch thus needs one line here. With nullptr as setting the loops that read and write
    // the settings pass the item over, and it must be handled by name there.
    const auto add_option = [this](const char* name, const char* WindowTexts::*caption, bool RunSettings::*setting) {
        QAction* item = Optionen1->addAction(QString());
        item->setObjectName(QString::fromLatin1(name));
        item->setCheckable(true);
        option_items_.push_back({item, caption, setting});
        return item;
    };
    add_option("AutoOrient1", &WindowTexts::option_auto_orient, &RunSettings::auto_orient);
    // The two set the metadata policy between them; strip wins.
    keep_metadata_ = add_option("KeepMetadata1", &WindowTexts::option_keep_metadata, nullptr);
    strip_metadata_ = add_option("StripMetadata1", &WindowTexts::option_strip_metadata, nullptr);
    // Keeping the metadata and stripping it exclude each other, but both may be
    // off; an exclusive action group would draw them as radio items.
    const auto unchecks = [this](QAction* item, QAction* other) {
        // Ticking one item unticks the other. That change arrives here as toggled with false and
        // does nothing, so the two connections do not chase each other, and unticking an item
        // leaves both off.
        connect(item, &QAction::toggled, other, [other](bool checked) {
            if (checked)
                other->setChecked(false);
        });
    };
    unchecks(keep_metadata_, strip_metadata_);
    unchecks(strip_metadata_, keep_metadata_);
    add_option("OnlyShrink1", &WindowTexts::option_only_shrink, &RunSettings::only_shrink);
    add_option("KeepGoing1", &WindowTexts::option_keep_going, &RunSettings::keep_going);
    add_option("KeepTimes1", &WindowTexts::option_keep_times, &RunSettings::keep_times);
    // toggled also fires when show_choices restores the option, so the warning is there from the
    // start if replacing was remembered.
    connect(add_option("Replace1", &WindowTexts::option_replace, &RunSettings::replace), &QAction::toggled, this,
            &TForm1::show_replace_in_force);
    add_option("Fast1", &WindowTexts::option_fast, &RunSettings::fast);

    Optionen1->addSeparator();
    SaveAs1 = Optionen1->addMenu(QString());
    SaveAs1->setObjectName(QStringLiteral("SaveAs1"));
    // The group is exclusive by default, so ticking one format unticks the one before and
    // run_settings finds a single ticked item.
    auto* formats = new QActionGroup(SaveAs1);
    const auto add_format = [this, formats](const char* name, const char* extension) {
        QAction* item = SaveAs1->addAction(QString());
        item->setObjectName(QString::fromLatin1(name));
        item->setCheckable(true);
        // The data is what goes into result_format and what show_choices compares with; the text
        // is for the eye alone.
        item->setData(QString::fromLatin1(extension));
        formats->addAction(item);
        save_as_items_.push_back(item);
        return item;
    };
    // Must stay the first entry: apply_language translates the front item and show_choices falls
    // back to it. Its empty name stands for each result keeping its source's format.
    add_format("SaveAsOriginal1", "")->setChecked(true);
    for (const std::size_t row : result_formats(format_table())) {
        const FormatRow& format = format_table()[row];
        // These captions come from the format table and are the same in both languages, so
        // apply_language leaves them alone. The strings are temporaries that live until the end of
        // the statement, long enough for QString to copy them.
        add_format(std::string(format.save_as_item).c_str(), std::string(format.name).c_str())
            ->setText(QString::fromUtf8(format.caption.data(), static_cast<qsizetype>(format.caption.size())));
    }
    add_option("KeepTransparency1", &WindowTexts::option_keep_transparency, &RunSettings::keep_transparency);
    Sizes1 = Optionen1->addAction(QString(), this, &TForm1::sizes_click);
    Sizes1->setObjectName(QStringLiteral("Sizes1"));
    NamePattern1 = Optionen1->addAction(QString(), this, &TForm1::name_pattern_click);
    NamePattern1->setObjectName(QStringLiteral("NamePattern1"));
    Quality1 = Optionen1->addAction(QString(), this, &TForm1::quality_click);
    Quality1->setObjectName(QStringLiteral("Quality1"));

    // Ctrl+Q quits as "Programm beenden" does; the window has no file menu to show it in.
    auto* quit = new QAction(this);
    quit->setObjectName(QStringLiteral("Quit1"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::WindowShortcut);
    connect(quit, &QAction::triggered, this, &TForm1::Button2Click);
    // Having the window as parent does not make the shortcut work; the action must also be added
    // to a widget.
    addAction(quit);
}

void TForm1::set_tab_order()
{
    // Tab follows this list and not the order in which the controls were made. Neighbours are
    // linked in pairs, so a new control has to be put in at its place here. Hidden and disabled
    // controls can stay in the list, since Qt passes over them.
    const std::initializer_list<QWidget*> order{
        Edit1,     Edit2,     Button3,   Button2,   TrackBar1, RadioButton1, CheckBox1, RadioButton2,
        RadioButton3, OutputFolder, OutputFolderButton, CheckBox2,
        CheckBox3, CheckBox4, CheckBox5, CheckBox10, CheckBox6, CheckBox7, CheckBox9, CheckBox8, SpinEdit1,
        SpinEdit2, Button1};
    QWidget* previous = nullptr;
    for (QWidget* widget : order) {
        if (previous)
            setTabOrder(previous, widget);
        previous = widget;
    }
}

void TForm1::place_on_screen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen there is nothing to fit into, and the window keeps its size.
    if (!screen)
        return;
    // The frame (title bar and borders) is known only once shown; the
    // window manager's usual frame is allowed for before.
    const QRect area = screen->availableGeometry();
    // Before the first show both geometries agree, so the differences are 0 and the assumed 32
    // above and 4 at the sides apply.
    const int frame_top = std::max(geometry().y() - frameGeometry().y(), 32);
    const int frame_side = std::max(geometry().x() - frameGeometry().x(), 4);
    // Shrinks a window that is larger than the free area and never enlarges one; the scroll area
    // takes care of what no longer fits.
    resize(std::min(width(), area.width() - 2 * frame_side), std::min(height(), area.height() - frame_top - frame_side));
    // Centres the window but keeps its frame on the screen. In an area 1920 wide that starts at 0,
    // a window of 792 gets (1920 - 792) / 2 = 564.
    const int x = area.x() + std::max(frame_side, (area.width() - width()) / 2);
    const int y = area.y() + std::max(frame_top, (area.height() - height()) / 2);
    // move places the outer corner of the frame, while x and y are meant for the content, so the
    // frame is taken off: 564 becomes 560.
    move(x - frame_side, y - frame_top);
}

void TForm1::InDeutsch()
{
    // Marks the language as the user's own, so it is remembered and wins over the system's at the
    // next start.
    language_chosen_ = true;
    apply_language(Language::german);
}

void TForm1::InEnglish()
{
    language_chosen_ = true;
    apply_language(Language::english);
}

void TForm1::apply_language(Language language)
{
    const WindowTexts& texts = window_texts(language);
    setWindowTitle(QString::fromUtf8(texts.window_caption));
    Form2->set_title(QString::fromUtf8(texts.about_title));
    // The entry of the language in use is greyed, leaving the other one to switch to.
    English1->setEnabled(language == Language::german);
    Deutsch1->setEnabled(language == Language::english);
    Sprache1->setTitle(QString::fromUtf8(texts.menu_language));
    English1->setText(QString::fromUtf8(texts.menu_english));
    Deutsch1->setText(QString::fromUtf8(texts.menu_german));
    Optionen1->setTitle(QString::fromUtf8(texts.menu_options));
    for (const OptionItem& item : option_items_)
        item.action->setText(QString::fromUtf8(texts.*item.caption));
    SaveAs1->setTitle(QString::fromUtf8(texts.menu_save_as));
    // Only the first entry is translated; the formats after it keep the captions they were made
    // with.
    save_as_items_.front()->setText(QString::fromUtf8(texts.save_as_original));
    Sizes1->setText(QString::fromUtf8(texts.option_sizes));
    NamePattern1->setText(QString::fromUtf8(texts.option_name_pattern));
    Quality1->setText(QString::fromUtf8(texts.option_quality));
    set_label_text(Label1, texts.label1);
    set_label_text(Label2, texts.label2);
    set_label_text(Label3, texts.label3);
    set_label_text(Label5, texts.label5);
    set_label_text(Label6, texts.label6);
    set_button_text(RadioButton1, texts.radio_button1);
    set_button_text(RadioButton2, texts.radio_button2);
    set_button_text(RadioButton3, texts.radio_button3);
    set_button_text(OutputFolderButton, texts.output_folder_button);
    ReplaceInForce->setText(QString::fromUtf8(texts.replace_in_force));
    set_button_text(CheckBox1, texts.check_box1);
    set_button_text(CheckBox6, texts.check_box6);
    set_button_text(CheckBox7, texts.check_box7);
    set_button_text(CheckBox8, texts.check_box8);
    set_button_text(CheckBox9, texts.check_box9);
    set_button_text(CheckBox10, texts.check_box10);
    CheckBox10->setToolTip(QString::fromUtf8(texts.check_box10_hint));
    set_button_text(Button1, texts.button1);
    set_button_text(Button2, texts.button2);
    set_button_text(Button3, texts.button3);
    // A screen reader names each input by the caption that stands for it.
    const std::pair<QWidget*, const char*> inputs[]{{Edit1, texts.label1},
                                                    {Edit2, texts.label2},
                                                    {OutputFolder, texts.radio_button3},
                                                    {TrackBar1, texts.label3},
                                                    {SpinEdit1, texts.check_box8},
                                                    {SpinEdit2, texts.check_box9}};
    for (const auto& [input, caption] : inputs)
        input->setAccessibleName(accessible_name(caption));
    // Comes after the last caption, because a new text may have widened its control.
    keep_rows_apart();
    // Set before the three calls below, which look up their texts through language_. The names of
    // the ready-made sizes depend on it as well.
    language_ = language;
    show_source();
    show_output_folder();
    show_size_in_force();
}

// keep_apart starts from the design's positions at each call, so going back to shorter captions
// moves the controls back.
void TForm1::keep_rows_apart()
{
    // Controls side by side move right where a caption needs the room.
    const int gap = scale_(8);
    // At 120 pixels per inch the gap is 8. If CheckBox6 grows from 73 to 90 wide, its right edge
    // is 16 + 90 - 1 = 105, past CheckBox2's place at 96, so CheckBox2 moves to 105 + 1 + 8 = 114.
    keep_apart({CheckBox6, CheckBox2, CheckBox3, CheckBox4, CheckBox5, CheckBox10}, gap);
    keep_apart({RadioButton1, RadioButton2}, gap);
    keep_apart({RadioButton3, OutputFolder, OutputFolderButton}, gap);
    keep_apart({CheckBox7, CheckBox8, SpinEdit1, CheckBox9, SpinEdit2}, gap);
    keep_apart({Button3, Button2}, gap);
    // The panel, and the window with it, widen to the rightmost control;
    // Button1 sits at the panel's right edge.
    int needed_width = Button1->geometry().right() + 1 + scale_(5);
    // Direct children are enough, as the inner parts of a spin box or a field have positions of
    // their own parent's.
    for (const QWidget* control : Panel1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        needed_width = std::max(needed_width, control->geometry().right() + 1 + scale_(5));
    // The panel is widened and never narrowed, so it keeps its width when a language with shorter
    // captions follows.
    if (Panel1->width() < needed_width) {
        // The window grows by the same amount as the panel. It must go first, while Panel1 still
        // reports its old width: 792 and a need of 830 add 38 to the window.
        resize(width() + needed_width - Panel1->width(), height());
        Panel1->setFixedWidth(needed_width);
    }
}

RunSettings TForm1::run_settings() const
{
    // Every option of a run is read here, from the control that shows it.
    RunSettings settings;
    // Both the folder and the selection are passed on; an empty selection means that the folder is
    // the source.
    settings.source_folder = file_system_text(source_folder_);
    settings.sources = selection_;
    settings.include_subfolders = CheckBox1->isChecked();
    // Several rows of the table may share CheckBox10, and ticking it then chooses every one of
    // them.
    settings.types.all = CheckBox6->isChecked();
    for (std::size_t row = 0; row < format_table().size(); ++row)
        if (type_box(format_table()[row])->isChecked())
            settings.types.choose(row);
    settings.output_mode = RadioButton1->isChecked()   ? OutputMode::new_folder
                           : RadioButton2->isChecked() ? OutputMode::prefix
                                                       : OutputMode::output_folder;
    settings.name_text = file_system_text(Edit2->text());
    settings.output_folder = file_system_text(output_folder_);
    // The single size is filled in even when named sizes are ticked, and settings.sizes gets an
    // entry for each ticked one.
    settings.size = size_controls().size();
    for (const NamedSize& size : ticked_sizes(named_sizes()))
        settings.sizes.push_back({size_choice(size.geometry), size.name});
    settings.name_pattern = name_pattern_;
    settings.language = language_;
    settings.jobs = 0;
    for (const OptionItem& item : option_items_)
        if (item.setting != nullptr)
            settings.*item.setting = item.action->isChecked();
    // Strip is asked first. With neither item ticked the policy is appearance, the third state
    // that has no menu item of its own.
    settings.metadata = strip_metadata_->isChecked()  ? MetadataPolicy::none
                        : keep_metadata_->isChecked() ? MetadataPolicy::all
                                                      : MetadataPolicy::appearance;
    for (const QAction* item : save_as_items_)
        if (item->isChecked())
            settings.result_format = item->data().toString().toStdString();
    apply_quality(quality_, settings);
    return settings;
}

// The values of hidden or greyed controls are included, so remember_choices keeps the lengths even
// while the percentage is in use.
SizeControls TForm1::size_controls() const
{
    return {percentage_,          CheckBox7->isChecked(), CheckBox8->isChecked(),
            SpinEdit1->value(),   CheckBox9->isChecked(), SpinEdit2->value()};
}

// An unset optional means the user has not touched the list, and the ready-made sizes then follow
// the language. A list the user has emptied is a set value and stays empty.
std::vector<NamedSize> TForm1::named_sizes() const { return named_sizes_.value_or(ready_made_sizes(language_)); }

// Counterpart of run_settings: an option read there must be written here, or it is not restored at
// the next start. The language is left to the constructor, and the named sizes come from there as
// well.
void TForm1::show_choices(const RunSettings& settings, const SizeControls& size)
{
    // A folder that has gone since, or a name that is no folder, leaves the first start's.
    const QString folder = from_file_system(settings.source_folder);
    if (QDir::isAbsolutePath(folder) && QFileInfo(folder).isDir())
        source_folder_ = with_slash(folder);
    CheckBox1->setChecked(settings.include_subfolders);
    // A box shared by several formats is on when one of them is chosen.
    CheckBox6->setChecked(settings.types.all);
    // The boxes are cleared first and then only switched on. Setting each box from its row would
    // let the last of several rows sharing a box switch it off again.
    for (QCheckBox* box : single_types())
        box->setChecked(false);
    for (std::size_t row = 0; row < format_table().size(); ++row)
        if (settings.types.chosen.test(row))
            type_box(format_table()[row])->setChecked(true);
    (settings.output_mode == OutputMode::prefix          ? RadioButton2
     : settings.output_mode == OutputMode::output_folder ? RadioButton3
                                                         : RadioButton1)
        ->setChecked(true);
    // An empty or relative path counts as no folder chosen, and show_output_folder then shows its
    // text for none.
    const QString output = from_file_system(settings.output_folder);
    output_folder_ = QDir::isAbsolutePath(output) ? output : QString();
    Edit2->setText(from_file_system(settings.name_text));
    // A change runs TrackBar1Change, which updates percentage_ and the label. The slider cuts
    // values outside 1 to 99, so the percentage in use does too.
    TrackBar1->setValue(size.percentage);
    CheckBox7->setChecked(size.fixed_size);
    CheckBox8->setChecked(size.x_on);
    SpinEdit1->setValue(size.x_length);
    CheckBox9->setChecked(size.y_on);
    SpinEdit2->setValue(size.y_length);
    for (const OptionItem& item : option_items_)
        if (item.setting != nullptr)
            item.action->setChecked(settings.*item.setting);
    // The appearance policy leaves both items unticked, just as run_settings reads it.
    keep_metadata_->setChecked(settings.metadata == MetadataPolicy::all);
    strip_metadata_->setChecked(settings.metadata == MetadataPolicy::none);
    // A format the menu does not offer leaves each result in its own.
    QAction* format = save_as_items_.front();
    for (QAction* item : save_as_items_)
        if (item->data().toString().toStdString() == settings.result_format)
            format = item;
    format->setChecked(true);
    quality_ = quality_of(settings);
    name_pattern_ = settings.name_pattern;
}

void TForm1::remember_choices() const
{
    // An empty path switches remembering off in both directions, as the constructor does not load
    // from it either. named_sizes_ is handed over as an optional, so that an untouched list can be
    // told from a chosen one.
    if (!choices_file_.isEmpty())
        save_choices(choices_file_, run_settings(), size_controls(), language_chosen_, named_sizes_);
}

void TForm1::Button1Click()
{
    const std::optional<QString> chosen = dialogs_.choose_folder(this, source_folder_);
    // Cancel returns nothing, and an empty folder is treated the same; the source stays as it was.
    if (!chosen || chosen->isEmpty())
        return;
    source_folder_ = with_slash(*chosen);
    // A picked folder replaces files chosen before, since a selection would otherwise keep hiding
    // it in show_source.
    selection_.clear();
    show_source();
}

void TForm1::output_folder_click()
{
    const std::optional<QString> chosen =
        dialogs_.choose_folder(this, output_folder_.isEmpty() ? source_folder_ : output_folder_);
    if (!chosen || chosen->isEmpty())
        return;
    output_folder_ = with_slash(*chosen);
    // Picking a folder also selects the mode that uses it, and the button's signal then greys the
    // folder name field.
    RadioButton3->setChecked(true);
    show_output_folder();
}

void TForm1::show_output_folder()
{
    const WindowTexts& texts = window_texts(language_);
    // The text for none is for display alone: run_settings reads output_folder_ and never this
    // field.
    OutputFolder->setText(output_folder_.isEmpty() ? QString::fromUtf8(texts.output_folder_none) : output_folder_);
    OutputFolder->setToolTip(output_folder_);
}

void TForm1::show_replace_in_force()
{
    // Finds the item by the setting it stands for, as the replace action has no member of its own.
    for (const OptionItem& item : option_items_)
        if (item.setting == &RunSettings::replace)
            ReplaceInForce->setVisible(item.action->isChecked());
}

// Turns what was typed into Edit1 into the source folder. The result says whether the caller may
// go on: true if nothing was typed or the folder exists, false after a message if it does not.
bool TForm1::take_typed_source()
{
    // Typing sets this flag and setText clears it. That keeps a caption such as "3 Bilder
    // ausgewählt", which show_source puts into the same field, from being read as a path.
    if (!Edit1->isModified())
        return true;
    const QString typed = Edit1->text().trimmed();
    // A relative name is taken from the current source folder: "b" typed while that is "/home/a/"
    // means "/home/a/b".
    const QString folder = QDir::isAbsolutePath(typed) ? typed : QDir(source_folder_).absoluteFilePath(typed);
    // Empty text is refused by itself, since resolved against the source folder it would name that
    // folder and pass.
    if (typed.isEmpty() || !QFileInfo(folder).isDir()) {
        const WindowTexts& texts = window_texts(language_);
        dialogs_.show_message(this, QString::fromUtf8(texts.source_missing).arg(typed),
                              QString::fromUtf8(application_title));
        // The typed text and its modified flag stay, so the user can correct it and the next
        // attempt checks it again.
        Edit1->setFocus();
        return false;
    }
    // cleanPath resolves the dots in a typed path, so "/home/a/../b" is kept as "/home/b/".
    source_folder_ = with_slash(QDir::cleanPath(folder));
    selection_.clear();
    selected_folders_ = 0;
    Edit1->setModified(false);
    show_source();
    return true;
}

void TForm1::select(std::vector<std::string> paths)
{
    // Empty strings are dropped first, so they neither count as images nor keep a single folder
    // from being recognised.
    std::erase(paths, std::string());
    if (paths.empty())
        return;
    // One folder alone becomes the source folder, as if picked with Button1. Several paths, or one
    // file, become the selection, and source_folder_ keeps its value beneath them.
    if (paths.size() == 1 && is_folder(paths.front())) {
        selection_.clear();
        source_folder_ = with_slash(from_file_system(paths.front()));
    } else {
        selection_ = std::move(paths);
    }
    // Counted once here because each test asks the file system; show_source takes the remaining
    // paths as images. After the clear above it comes to 0.
    selected_folders_ = static_cast<std::size_t>(std::count_if(selection_.begin(), selection_.end(), is_folder));
    show_source();
}

void TForm1::show_source()
{
    // The field now shows the state itself and no longer something the user typed, so
    // take_typed_source has nothing to take.
    Edit1->setModified(false);
    if (selection_.empty()) {
        Edit1->setText(source_folder_);
        Edit1->setToolTip(QString());
        CheckBox1->setEnabled(true);
        return;
    }
    const WindowTexts& texts = window_texts(language_);
    Edit1->setText(selection_caption(texts, selection_.size() - selected_folders_, selected_folders_));
    Edit1->setToolTip(selection_list(texts, selection_));
    // Sub-folders mean nothing to a selection of files alone.
    CheckBox1->setEnabled(selected_folders_ > 0);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    // Refusing the drag here means that no drop follows. While a run is going the source cannot be
    // changed this way.
    if (!run_going() && !dropped_paths(*event->mimeData()).empty())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    std::vector<std::string> paths = dropped_paths(*event->mimeData());
    // The same two conditions as on entering, checked again for the moment of the drop.
    if (run_going() || paths.empty())
        return;
    event->acceptProposedAction();
    select(std::move(paths));
}

// Goes through closeEvent, so this button saves the choices and waits for a run as the frame's
// close button does.
void TForm1::Button2Click() { close(); }

void TForm1::TrackBar1Change(int position)
{
    // percentage_ is what size_controls reads. The label is resized to its text, as "9%" and "50%"
    // differ in width.
    percentage_ = position;
    Label4->setText(QString::number(position) + QLatin1Char('%'));
    Label4->adjustSize();
}

void TForm1::CheckBox7Click()
{
    const bool fixed_size = CheckBox7->isChecked();
    for (QWidget* part : std::initializer_list<QWidget*>{SpinEdit1, SpinEdit2, CheckBox8, CheckBox9})
        part->setVisible(fixed_size);
    // Also decides whether the slider can be used, which depends on this box and on the named
    // sizes.
    show_size_in_force();
}

void TForm1::show_size_in_force()
{
    QStringList names;
    for (const NamedSize& size : ticked_sizes(named_sizes()))
        names.append(QString::fromStdString(size.name));
    const bool list = !names.isEmpty();
    // Ticked named sizes overrule the single size, so its controls are greyed. They keep their
    // values and come back once no size is ticked.
    for (QWidget* part : std::initializer_list<QWidget*>{CheckBox7, CheckBox8, SpinEdit1, CheckBox9, SpinEdit2})
        part->setEnabled(!list);
    // The percentage counts only when neither named sizes nor a fixed size is in force.
    TrackBar1->setEnabled(!list && !CheckBox7->isChecked());
    Label4->setVisible(!list);
    sizes_in_use_->setVisible(list);
    // Many or long names end in "…" within the row; the tool tip has them all.
    const QString in_use =
        list ? QString::fromUtf8(window_texts(language_).sizes_in_use).arg(names.join(QStringLiteral(", "))) : QString();
    const QFontMetrics metrics(sizes_in_use_->font());
    sizes_in_use_->setText(metrics.elidedText(in_use, Qt::ElideRight, sizes_in_use_->width()));
    sizes_in_use_->setToolTip(in_use);
}

// The boxes for single types, without CheckBox6, which stands for all types. The array's length is
// part of the return type, so a further box changes the signature and type_box_click with it.
std::array<QCheckBox*, 5> TForm1::single_types() const
{
    return {CheckBox2, CheckBox3, CheckBox4, CheckBox5, CheckBox10};
}

QCheckBox* TForm1::type_box(const FormatRow& format) const
{
    // The table names the box by its object name, so renaming a control in create_controls cuts it
    // off from its format.
    for (QCheckBox* box : single_types())
        if (box->objectName().toStdString() == format.type_box)
            return box;
    return CheckBox10;  // a format without a box of its own is one of the newer ones
}

void TForm1::type_box_click()
{
    // setChecked does not emit clicked, so CheckBox6Click does not run and clear the box the user
    // has just ticked.
    CheckBox6->setChecked(false);
    const std::array<QCheckBox*, 5> types = single_types();
    // Ticking the last of the five amounts to choosing all types, so they are cleared and
    // CheckBox6 takes their place.
    if (std::all_of(types.begin(), types.end(), [](const QCheckBox* type) { return type->isChecked(); })) {
        for (QCheckBox* type : types)
            type->setChecked(false);
        CheckBox6->setChecked(true);
    }
}

void TForm1::CheckBox6Click()
{
    // Unticking leaves the single types alone; only ticking clears them.
    if (!CheckBox6->isChecked())
        return;
    for (QCheckBox* type : single_types())
        type->setChecked(false);
}

void TForm1::about_click() { Form2->exec(); }

void TForm1::quality_click()
{
    if (const std::optional<QualityChoice> chosen = dialogs_.choose_quality(this, language_, quality_))
        quality_ = *chosen;
}

void TForm1::sizes_click()
{
    if (std::optional<std::vector<NamedSize>> chosen = dialogs_.choose_sizes(this, language_, named_sizes())) {
        // From here on the list is the user's own, and the ready-made sizes no longer follow the
        // language.
        named_sizes_ = std::move(*chosen);
        show_size_in_force();
    }
}

void TForm1::name_pattern_click()
{
    // The test is on the optional and not on the text, because an empty pattern is a valid choice
    // that brings back the default names.
    if (std::optional<std::string> chosen = dialogs_.choose_name_pattern(this, language_, name_pattern_))
        name_pattern_ = std::move(*chosen);
}

// Stays true until the run's thread has been joined, so it covers the short time between the last
// file and run_finished.
bool TForm1::run_going() const { return run_->running(); }

void TForm1::Button3Click()
{
    if (run_going())
        return;
    // What is typed into a length counts as if the field had lost the focus.
    SpinEdit1->interpretText();
    // Without this, a length typed just before the start could be missing from value.
    SpinEdit2->interpretText();
    // The folder the field shows is the one the run works on.
    if (!take_typed_source())
        return;
    // Read after the typed lengths and folder have been taken, or the run would work with the
    // values before them.
    const RunSettings settings = run_settings();
    if (settings.replace) {
        const WindowTexts& texts = window_texts(language_);
        // Declining leaves everything as it was: nothing is saved and no run starts.
        if (!dialogs_.confirm(this, QString::fromUtf8(texts.replace_confirm),
                              QString::fromUtf8(texts.replace_confirm_caption)))
            return;
    }
    // Saved before the run, so the choices last whatever the run comes to.
    remember_choices();
    // The dialog must be up before start is called. If no thread can be created, start emits
    // failed at once, and run_failed then closes the dialog and enables the options again.
    show_progress();
    // The progress dialog holds the window; the options are also greyed so
    // that nothing looks changeable for the run in work.
    Optionen1->setEnabled(false);
    run_->start(settings);
}

void TForm1::show_progress()
{
    auto progress = std::make_unique<RunProgressDialog>(window_texts(language_), this);
    connect(progress.get(), &QProgressDialog::canceled, this, &TForm1::cancel_run);
    progress_ = std::move(progress);
    progress_->show();
}

void TForm1::update_progress(int done, int total, const QString& file)
{
    // Empty once close_progress has run, so news without a dialog is dropped.
    if (progress_)
        progress_->show_files(done, total, file);
}

void TForm1::cancel_run()
{
    // This is a request and does not wait. The dialog stays, showing that the run is being
    // cancelled, until run_finished or run_failed closes it.
    run_->cancel();
    if (progress_)
        progress_->show_cancelling();
}

// Undoes what Button3Click set up; both endings call it first, before any message box opens.
void TForm1::close_progress()
{
    progress_.reset();
    Optionen1->setEnabled(true);
}

void TForm1::run_finished(RunOutcome outcome, const std::vector<FileFailure>& failures, std::size_t up_to_date)
{
    close_progress();
    // The user wanted to close while the run was going. Its thread has been joined by now, so
    // closeEvent lets this second attempt through, and the result is not shown.
    if (close_after_run_) {
        close();
        return;
    }
    const RunMessage message = outcome_message(outcome, language_, up_to_date);
    // A kept-going run, finished or cancelled, lists what it skipped in the
    // same box, and every run the files it could read only in part and the
    // animations it kept as one frame.
    QStringList lines;
    // Failures come first and remarks after them, one line each; without either, a plain message
    // box is enough.
    for (const FileFailure& failure : failures)
        lines.append(from_file_system(named_failure_text(failure, language_)));
    lines.append(remark_lines());
    if (lines.empty()) {
        dialogs_.show_message(this, text(message.text), text(message.caption), run_->summary());
        return;
    }
    dialogs_.show_failures(this, text(message.text), text(message.caption), lines, run_->summary());
}

QStringList TForm1::remark_lines() const
{
    QStringList lines;
    // The remarks belong to the run's thread while it works, so this is called from the two end
    // handlers only.
    for (const FileRemark& remark : run_->remarks())
        lines.append(from_file_system(remark_line(remark, language_)));
    return lines;
}

void TForm1::run_failed(const QString& message)
{
    close_progress();
    if (close_after_run_) {
        close();
        return;
    }
    // The results written before the failure stay, those read in part among them.
    const QStringList remarks = remark_lines();
    QString report = QString::fromStdString(error_report_text(message.toStdString()));
    // An empty line parts the report from the remarks. If the thread never started, start has
    // already cleared the remarks and the report stands alone.
    if (!remarks.isEmpty())
        report += QStringLiteral("\n\n") + remarks.join(QLatin1Char('\n'));
    dialogs_.show_error_report(this, report, QString::fromUtf8(application_title));
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // A run going is stopped first; the window closes once it has ended.
    if (run_going()) {
        // Remembered for the end of the run, when run_finished or run_failed calls close again.
        // This event is refused, as waiting for the run here would freeze the window.
        close_after_run_ = true;
        cancel_run();
        event->ignore();
        return;
    }
    // Reached only with no run going, so the choices are saved once, as the window really closes.
    remember_choices();
    QMainWindow::closeEvent(event);
}

}  // namespace fv::ui
