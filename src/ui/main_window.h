// The main window: every option of a run, the start and quit buttons, the
// language and options menus and the about box.
#pragma once

#include "codec/image_codec.h"
#include "messages/messages.h"
#include "run/resize_run.h"
#include "run/run_settings.h"
#include "ui/design_scale.h"
#include "ui/named_sizes.h"
#include "ui/quality_dialog.h"
#include "ui/window_memory.h"
#include "ui/window_texts.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSlider;

namespace fv::ui {

class BackgroundRun;
class Dialogs;
class RunProgressDialog;
class SpinEdit;
class TForm2;

// What the window learns of the machine when the program starts.
struct StartUp {
    int system_language_id = 1031;
    int display_bits_per_pixel = 24;
    QString source_folder;  // ends in "/"
    const FormatTable* codecs = nullptr;
    // Where the window's choices are kept between starts; empty: nowhere.
    QString choices_file;
    // Files and folders named at start, in the file system's encoding; they
    // win over the remembered source folder.
    std::vector<std::string> sources;
};

// The user's pictures folder, or the home folder when there is none, ending in "/".
QString pictures_folder();

// The program's start: the system's language, the screen's colour depth, the
// pictures folder, every codec, the user's file of remembered choices and the
// paths named on the command line, made absolute.
StartUp system_start_up(const std::vector<std::string>& paths = {});

class TForm1 final : public QMainWindow {
    Q_OBJECT
public:
    TForm1(const StartUp& start_up, Dialogs& dialogs, QWidget* parent = nullptr);
    ~TForm1() override;

    void InDeutsch();
    void InEnglish();

    Language language() const { return language_; }
    QString source_folder() const { return source_folder_; }
    bool run_going() const;
    // The settings a press of the start button would run with.
    RunSettings run_settings() const;
    // What the size controls show, also what does not count at the moment.
    SizeControls size_controls() const;
    // The list of named sizes; its ticked ones replace the size controls.
    std::vector<NamedSize> named_sizes() const;
    TForm2& about_box() { return *Form2; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // Files and folders dropped onto the window become the selection.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void create_controls();
    void create_menu();
    void set_tab_order();
    // Within the screen's available area, however large the design is there.
    void place_on_screen();
    void apply_language(Language language);
    // After a change of captions: no control reaches into its neighbour or
    // past the panel.
    void keep_rows_apart();
    // Sets the controls to choices kept from an earlier start.
    void show_choices(const RunSettings& settings, const SizeControls& size);
    void remember_choices() const;
    // Files and folders to work on instead of the source folder; one folder
    // alone becomes the source folder.
    void select(std::vector<std::string> paths);
    // The source folder, or what the selection holds with the list as tool tip.
    void show_source();
    // JPG to BMP and the newer formats' box: every type but "ALLE".
    std::array<QCheckBox*, 5> single_types() const;
    // The type box that chooses a format.
    QCheckBox* type_box(const FormatRow& format) const;

    void Button1Click();
    // The output folder's picker, and the line that shows it.
    void output_folder_click();
    void show_output_folder();
    // The line of the output group that says the originals are replaced.
    void show_replace_in_force();
    // A folder typed into the source field becomes the source folder; false
    // (and a message) when it is none.
    bool take_typed_source();
    void Button2Click();
    void Button3Click();
    void TrackBar1Change(int position);
    void CheckBox7Click();
    void type_box_click();  // CheckBox2Click to CheckBox5Click
    void CheckBox6Click();
    void about_click();
    void quality_click();
    void sizes_click();
    void name_pattern_click();
    // Greys the size controls and names the list's sizes while ticked ones
    // replace them; the track bar also while the size is fixed.
    void show_size_in_force();

    void show_progress();
    void update_progress(int done, int total, const QString& file);
    void cancel_run();
    void run_finished(RunOutcome outcome, const std::vector<FileFailure>& failures, std::size_t up_to_date);
    void run_failed(const QString& message);
    // "PATH: read only in part, the rest filled in." for each such file of the last run.
    QStringList remark_lines() const;
    void close_progress();

    DesignScale scale_;
    Dialogs& dialogs_;
    Language language_ = Language::german;
    // Set once the user picks a language from the menu; only then is it remembered.
    bool language_chosen_ = false;
    QString source_folder_;
    // The third choice's folder, absolute; empty until one is chosen.
    QString output_folder_;
    // Paths in the file system's encoding; empty while the source folder is used.
    std::vector<std::string> selection_;
    std::size_t selected_folders_ = 0;
    QualityChoice quality_;
    // Nothing until the user changes the list: the ready-made sizes in the
    // window's language, not kept.
    std::optional<std::vector<NamedSize>> named_sizes_;
    // The results' names, in the file system's encoding; empty: the default names.
    std::string name_pattern_;
    QString choices_file_;
    int percentage_ = 50;
    std::unique_ptr<BackgroundRun> run_;
    std::unique_ptr<RunProgressDialog> progress_;
    bool close_after_run_ = false;

    QMenu* Sprache1 = nullptr;
    QAction* English1 = nullptr;
    QAction* Deutsch1 = nullptr;
    QAction* KORVALComputersoftware1 = nullptr;

    // A checkable item of the options menu, its caption and the setting it
    // sets (none for the two that set the metadata policy between them).
    struct OptionItem {
        QAction* action;
        const char* WindowTexts::*caption;
        bool RunSettings::*setting;
    };
    QAction* keep_metadata_ = nullptr;
    QAction* strip_metadata_ = nullptr;
    QMenu* Optionen1 = nullptr;
    std::vector<OptionItem> option_items_;
    QMenu* SaveAs1 = nullptr;
    // "Originalformat" first, then the formats results are written in, in
    // their order; each holds its format's name.
    std::vector<QAction*> save_as_items_;
    QAction* Sizes1 = nullptr;
    QAction* NamePattern1 = nullptr;
    QAction* Quality1 = nullptr;

    QFrame* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QLabel* Label6 = nullptr;
    QCheckBox* CheckBox6 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QCheckBox* CheckBox3 = nullptr;
    QCheckBox* CheckBox4 = nullptr;
    QCheckBox* CheckBox5 = nullptr;
    QCheckBox* CheckBox10 = nullptr;
    QLabel* Label5 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
    QLineEdit* OutputFolder = nullptr;
    QPushButton* OutputFolderButton = nullptr;
    QLabel* ReplaceInForce = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLabel* Label3 = nullptr;
    QCheckBox* CheckBox7 = nullptr;
    QCheckBox* CheckBox8 = nullptr;
    SpinEdit* SpinEdit1 = nullptr;
    QCheckBox* CheckBox9 = nullptr;
    SpinEdit* SpinEdit2 = nullptr;
    QLabel* Label4 = nullptr;
    // In Label4's place while ticked sizes replace the size controls.
    QLabel* sizes_in_use_ = nullptr;
    QSlider* TrackBar1 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button2 = nullptr;

    TForm2* Form2 = nullptr;
};

}  // namespace fv::ui
