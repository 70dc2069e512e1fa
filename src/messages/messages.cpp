/*
 * Words what a run tells its user, in German or English. Twelve basic texts sit in one table that
 * is indexed by language and key; the others choose between two literals on the spot, with English
 * for whatever is not German. Fixed texts are returned as views of string literals, so they stay
 * valid for the whole program and nobody owns them. Texts that contain numbers are built as new
 * strings, and the summary of a run gets its two sizes from the byte formatter. Nothing here keeps
 * state that changes, so the functions can be called in any order.
 */
#include "messages/messages.h"

#include <array>

namespace fv {

namespace {

// Six German texts, then the same six in English, each row in the order of MessageKey. The
// position is the only link between a text and its key, so a text moved here without its
// enumerator would show up under the wrong key.
constexpr std::array<std::string_view, 12> message_table{
    "Alle Fotos wurden verkleinert.",
    "Fertig!",
    "Es wurden keine passenden Dateien gefunden.",
    "Fehler!",
    "Sie müssen mindestens entweder die maximale X- oder Y-Länge angeben.",
    "Achtung!",
    "All images have been resized.",
    "Ready!",
    "No matching files were found.",
    "Error!",
    "You must specify at least either the maximum X-or Y-length.",
    "Warning!",
};

}  // namespace

Language language_for_id(int language_id) { return language_id == 1031 ? Language::german : Language::english; }

std::string_view message_text(Language language, MessageKey key)
{
    // English (1) with no_files_caption (3) gives 1 * 6 + 3 = 9, "Error!". The index is not
    // checked: a seventh key would read the English row for German and run past the end for
    // English.
    return message_table[static_cast<std::size_t>(language) * 6 + static_cast<std::size_t>(key)];
}

std::string_view cancelled_text(Language language)
{
    return language == Language::german ? "Der Vorgang wurde abgebrochen. Bereits verkleinerte Fotos bleiben erhalten."
                                        : "The run was cancelled. Images already resized are kept.";
}

std::string_view cancelled_caption(Language language)
{
    return language == Language::german ? "Abgebrochen" : "Cancelled";
}

std::string_view failures_text(Language language)
{
    return language == Language::german
               ? "Einige Fotos konnten nicht verkleinert werden. Alle anderen wurden verkleinert."
               : "Some images could not be resized. All others have been resized.";
}

std::string_view failures_caption(Language language)
{
    return language == Language::german ? "Fertig, mit Fehlern" : "Finished with errors";
}

// A fragment in lower case without a full stop, unlike the whole sentences above; one_frame_text
// has the same form.
std::string_view read_in_part_text(Language language)
{
    return language == Language::german ? "nur zum Teil gelesen, der Rest aufgefüllt"
                                        : "read only in part, the rest filled in";
}

std::string_view one_frame_text(Language language)
{
    return language == Language::german ? "eine Animation, nur ihr erstes Bild behalten: das Format des Ergebnisses "
                                          "kennt keine Animationen"
                                        : "an animation, of which only the first frame is kept: the result's format "
                                          "holds no animations";
}

// The text begins with a space, so it can follow another sentence directly, and with a count of 0
// it adds nothing at all.
std::string skipped_text(Language language, std::size_t count)
{
    if (count == 0)
        return {};
    const std::string number = std::to_string(count);
    if (language == Language::german)
        return count == 1 ? " 1 Foto war schon aktuell und wurde übersprungen."
                          : " " + number + " Fotos waren schon aktuell und wurden übersprungen.";
    return count == 1 ? " 1 image was up to date and skipped." : " " + number + " images were up to date and skipped.";
}

std::string_view up_to_date_text(Language language)
{
    return language == Language::german ? "Alle Ergebnisse sind schon aktuell; es wurde nichts geschrieben."
                                        : "All results are already up to date; nothing was written.";
}

std::string_view empty_folder_name_text(Language language)
{
    return language == Language::german
               ? "Bitte geben Sie einen Namen für das neue Verzeichnis an. Ohne Namen würden die Originale überschrieben."
               : "Please enter a name for the new directory. Without a name the originals would be overwritten.";
}

// One text covers all three refusals: a slash inside, "." and "..".
std::string_view folder_name_not_plain_text(Language language)
{
    return language == Language::german
               ? "Der Name des neuen Verzeichnisses oder das Präfix darf kein \"/\" enthalten und nicht \".\" oder "
                 "\"..\" sein."
               : "The name of the new directory or the prefix must not contain \"/\" and must not be \".\" or \"..\".";
}

std::string_view output_folder_is_source_text(Language language)
{
    return language == Language::german
               ? "Der Zielordner muss genannt sein und darf keiner der Ordner der Originale sein."
               : "The output folder must be named and must not be one of the originals' folders.";
}

// The option is spelled out inside both literals, so renaming it means changing them too.
std::string_view replace_with_update_text(Language language)
{
    return language == Language::german
               ? "Originale ersetzen geht nicht zusammen mit dem Überspringen aktueller Ergebnisse (--update)."
               : "Replacing the originals cannot be used together with skipping results that are up to date (--update).";
}

std::string_view replace_with_sizes_text(Language language)
{
    return language == Language::german
               ? "Originale ersetzen geht nur mit einer Größe und ohne Muster der Dateinamen."
               : "Replacing the originals works only with one size and without a pattern of the file names.";
}

std::string_view subfolders_hint_text(Language language)
{
    return language == Language::german ? "(Unterordner werden mit -r durchsucht)" : "(sub-folders are searched with -r)";
}

std::string resized_and_current_text(Language language, std::size_t resized, std::size_t up_to_date)
{
    // Only the first number is followed by a noun, so only it needs a singular; 0 takes the
    // plural.
    const std::string done = std::to_string(resized), current = std::to_string(up_to_date);
    if (language == Language::german)
        return done + (resized == 1 ? " Foto verkleinert, " : " Fotos verkleinert, ") + current + " schon aktuell.";
    return done + (resized == 1 ? " image resized, " : " images resized, ") + current + " already up to date.";
}

std::string byte_size_text(Language language, std::uint64_t bytes)
{
    const bool german = language == Language::german;
    if (bytes < 1024)
        return std::to_string(bytes) + (german ? " Bytes" : (bytes == 1 ? " byte" : " bytes"));
    constexpr std::string_view units[] = {" KB", " MB", " GB", " TB"};
    // Tenths of the unit, rounded to nearest, in whole numbers so no
    // floating-point format or locale is involved.
    std::uint64_t unit = 1024;
    std::size_t index = 0;
    // Moves up a unit as soon as rounding would show 1024.0 of the present one. For KB the limit
    // is 1048576 - 51 = 1048525 bytes: one byte less is still "1023.9 KB", the limit itself is
    // "1.0 MB". TB is the last unit, so larger counts simply get more digits.
    while (index + 1 < std::size(units) && bytes >= unit * 1024 - unit / 20) {
        unit *= 1024;
        ++index;
    }
    // Whole units and remainder are scaled apart, so bytes is never multiplied by ten and cannot
    // overflow. 3584 bytes give 3 * 10 + (5120 + 512) / 1024 = 35, shown as 3.5 KB. A remainder
    // that rounds up to ten tenths carries over by itself: 2047 bytes give 10 + 10 = 20, so 2.0
    // KB.
    const std::uint64_t tenths = (bytes / unit) * 10 + ((bytes % unit) * 10 + unit / 2) / unit;
    return std::to_string(tenths / 10) + (german ? ',' : '.') + std::to_string(tenths % 10) + std::string(units[index]);
}

std::string results_summary_text(Language language, std::size_t count, std::uint64_t source_bytes,
                                 std::uint64_t result_bytes, bool prefix, const std::string& name, bool replaced)
{
    const bool german = language == Language::german;
    std::string text = std::to_string(count);
    if (german)
        text += count == 1 ? " Bild, " : " Bilder, ";
    else
        text += count == 1 ? " image, " : " images, ";
    // Each size picks its own unit, so the two sides of the arrow may differ in it.
    text += byte_size_text(language, source_bytes) + " → " + byte_size_text(language, result_bytes);
    // Checked first, so prefix and name have no effect when the originals were replaced.
    if (replaced)
        return text + (german ? ", anstelle der Originale" : ", in place of the originals");
    // The underscore is added here, so name is expected without it: "small" is shown as "small_".
    if (prefix)
        return text + (german ? ", mit dem Präfix „" + name + "_“" : ", with the prefix \"" + name + "_\"");
    return text + (german ? ", im Ordner „" + name + "“" : ", in the folder \"" + name + "\"");
}

}  // namespace fv
