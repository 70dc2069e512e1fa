// Every text of the window and the about box that follows the language.
#pragma once

#include "messages/messages.h"

namespace fv::ui {

// The program's name where no window caption applies: error reports, the
// progress dialog.
inline constexpr const char* application_title = "Fotos verkleinern";

// One language's column; UTF-8. The menus' texts carry their mnemonic after
// an "&", unique within their menu.
struct WindowTexts {
    const char* window_caption;
    const char* about_title;
    const char* menu_language;
    const char* menu_english;
    const char* menu_german;
    // The options menu and its items, in the menu's order.
    const char* menu_options;
    const char* option_auto_orient;
    const char* option_keep_metadata;
    const char* option_strip_metadata;
    const char* option_only_shrink;
    const char* option_keep_going;
    const char* option_keep_times;
    const char* option_replace;
    const char* option_fast;
    // Below a separator: the result format's submenu, keeping transparency,
    // and the item that opens the quality dialog.
    const char* menu_save_as;
    const char* save_as_original;
    const char* option_keep_transparency;
    const char* option_quality;
    const char* label1;
    const char* label2;
    const char* label3;
    const char* label5;
    const char* label6;
    const char* radio_button1;
    const char* radio_button2;
    // The third choice: every result into one folder, the sources' tree kept.
    const char* radio_button3;
    const char* output_folder_button;
    const char* output_folder_none;
    // Shown in the output group while the originals are replaced.
    const char* replace_in_force;
    const char* replace_confirm;
    const char* replace_confirm_caption;
    // A typed source folder that does not exist.
    const char* source_missing;
    const char* check_box1;
    const char* check_box6;
    const char* check_box7;
    const char* check_box8;
    const char* check_box9;
    // The type box of HEIC/HEIF, AVIF, WebP and JPEG XL, and its tool tip naming them.
    const char* check_box10;
    const char* check_box10_hint;
    const char* button1;
    const char* button2;
    const char* button3;
    // The source field while a selection is shown: "%1 ausgewählt" with the
    // images, the folders or "%1 und %2" of both; in its tool tip, what
    // follows the first paths.
    const char* selection_one_image;
    const char* selection_images;
    const char* selection_one_folder;
    const char* selection_folders;
    const char* selection_both;
    const char* selection_selected;
    const char* selection_more;
    // The quality dialog: its title, the slider's label, the size limit's
    // box and unit, and its buttons.
    const char* quality_title;
    const char* quality_label;
    const char* quality_limit;
    const char* quality_limit_unit;
    const char* dialog_ok;
    const char* dialog_cancel;
    // While a run works: collecting, "%1 of %2" files done with the current
    // file's name as %3, cancelling, and the cancel button.
    const char* progress_collecting;
    const char* progress_files;
    const char* progress_cancelling;
    const char* progress_cancel;
    // The options item that opens the list of named sizes, the list's
    // dialog (title, hint, columns, kinds, buttons, a new size's name, why
    // it refuses a name, quoted as %1), and what the main window's size
    // shows while ticked sizes replace it.
    const char* option_sizes;
    const char* sizes_title;
    const char* sizes_hint;
    const char* sizes_name;
    const char* sizes_kind;
    const char* sizes_percentage_column;
    const char* sizes_width;
    const char* sizes_height;
    const char* sizes_percentage;
    const char* sizes_fit;
    const char* sizes_fill;
    const char* sizes_stretch;
    const char* sizes_add;
    const char* sizes_remove;
    const char* sizes_new_name;
    const char* sizes_name_empty;
    const char* sizes_name_not_plain;
    const char* sizes_name_twice;
    const char* sizes_in_use;
    // The options item that opens the result names' dialog, and the dialog:
    // its title, the field's label, what the fields stand for, and the name
    // of an example photo (%1), or with no pattern the names of one size and
    // of several (%1, %2).
    const char* option_name_pattern;
    const char* name_pattern_title;
    const char* name_pattern_label;
    const char* name_pattern_hint;
    const char* name_pattern_example;
    const char* name_pattern_default_example;
};

const WindowTexts& window_texts(Language language);

}  // namespace fv::ui
