/*
 * Holds the window's wording in two constant tables, one per language, and hands out a reference
 * to one of them. Both tables are built at compile time and last as long as the program, so a
 * caller may keep the reference. It stays tied to its language, though: after a change of language
 * the caller has to ask again and set its texts anew.
 */
#include "ui/window_texts.h"

namespace fv::ui {

namespace {

// Designated initializers must stand in the order in which WindowTexts declares its members, or
// the table does not compile. In progress_files, 3 of 12 with a.jpg gives "3 von 12 Fotos
// verkleinert" and the name on a second line.
constexpr WindowTexts german{
    .window_caption = "KORVAL Fotos verkleinern",
    .about_title = "Fotos verkleinern",
    .menu_language = "Sprache",
    .menu_english = "Englisch",
    .menu_german = "Deutsch",
    .menu_options = "Optionen",
    .option_auto_orient = "Fotos aufrecht drehen",
    .option_keep_metadata = "Metadaten behalten",
    .option_strip_metadata = "Alle Metadaten entfernen",
    .option_only_shrink = "Nur verkleinern, nie vergrößern",
    .option_keep_going = "Bei Fehlern weitermachen",
    .option_keep_times = "Dateidatum übernehmen",
    .option_fast = "Schnell",
    .label1 = "Quellverzeichnis der Bilder:",
    .label2 = "Name des Verzeichnisses / Präfix",
    .label3 = "Auf wieviel Prozent der Originalgrösse soll verkleinert werden?",
    .label5 = "Neue Bilder werden...",
    .label6 = "Welche Dateitypen sollen berücksichtigt werden?",
    .radio_button1 = "in ein neues Verzeichnis kopiert",
    .radio_button2 = "mit Präfix versehen",
    .check_box1 = "Unterverzeichnissen mit einbeziehen",
    .check_box6 = "ALLE",
    .check_box7 = "Verkleinern auf eine feste Größe",
    .check_box8 = "X-Länge",
    .check_box9 = "Y-Länge",
    .button1 = "Auswählen",
    .button2 = "Programm beenden",
    .button3 = "Fotos jetzt verkleinern",
    .progress_collecting = "Dateien werden gesucht …",
    .progress_files = "%1 von %2 Fotos verkleinert\n%3",
    .progress_cancelling = "Wird abgebrochen …",
    .progress_cancel = "Abbrechen",
};

// The placeholders go by number, so a translation may move them within its sentence, but %1, %2
// and %3 must stand for the same values as in the German text.
constexpr WindowTexts english{
    .window_caption = "KORVAL Image Resizer",
    .about_title = "Image Resizer",
    .menu_language = "Language",
    .menu_english = "English",
    .menu_german = "German",
    .menu_options = "Options",
    .option_auto_orient = "Turn photos upright",
    .option_keep_metadata = "Keep metadata",
    .option_strip_metadata = "Strip all metadata",
    .option_only_shrink = "Only shrink, never enlarge",
    .option_keep_going = "Keep going on errors",
    .option_keep_times = "Keep file dates",
    .option_fast = "Fast",
    .label1 = "Source directory of images:",
    .label2 = "Name of the directory / prefix",
    .label3 = "Degree of the image resizing",
    .label5 = "The resized images should",
    .label6 = "What file types should be considered?",
    .radio_button1 = "copy into a new directory",
    .radio_button2 = "have a prefix",
    .check_box1 = "Include subdirectories",
    .check_box6 = "ALL",
    .check_box7 = "Reduce to a fixed size",
    .check_box8 = "X-Length",
    .check_box9 = "Y-Length",
    .button1 = "select",
    .button2 = "Exit program",
    .button3 = "Resize images now!",
    .progress_collecting = "Looking for files …",
    .progress_files = "%1 of %2 images resized\n%3",
    .progress_cancelling = "Cancelling …",
    .progress_cancel = "Cancel",
};

}  // namespace

// English is also the answer for a value that is not Language::german, so a further language shows
// English until it gets its own branch here.
const WindowTexts& window_texts(Language language) { return language == Language::german ? german : english; }

}  // namespace fv::ui
