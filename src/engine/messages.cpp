/*
 * Supplies the texts and captions a run shows, in German or English. A numeric id is reduced to a
 * Language, and each function picks its wording from that value without shared state. Six texts
 * per language sit in an indexed table; the others compare with German, so every other value reads
 * English. Views point at string literals and stay valid for the whole program, while the text
 * with a count is built as a string.
 */
#include "engine/messages.h"

#include <array>

namespace fv {

namespace {

// The German half comes first, and each half follows the numeric order of MessageKey. A new key
// needs an entry in both halves and a larger row length in message_text.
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
    // English no_files_text gives 1 × 6 + 2 = 8, "No matching files were found." The index is not
    // checked, so both arguments must be declared enumerators.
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

std::string skipped_text(Language language, std::size_t count)
{
    // An empty result lets a caller append it unconditionally; the other results start with a
    // space to follow a sentence.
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

// ResizeRun::start refuses this case before collecting files, and outcome_message pairs the text
// with no_length_caption.
std::string_view empty_folder_name_text(Language language)
{
    return language == Language::german
               ? "Bitte geben Sie einen Namen für das neue Verzeichnis an. Ohne Namen würden die Originale überschrieben."
               : "Please enter a name for the new directory. Without a name the originals would be overwritten.";
}

std::string_view folder_name_not_plain_text(Language language)
{
    return language == Language::german
               ? "Der Name des neuen Verzeichnisses oder das Präfix darf kein \"/\" enthalten und nicht \".\" oder "
                 "\"..\" sein."
               : "The name of the new directory or the prefix must not contain \"/\" and must not be \".\" or \"..\".";
}

}  // namespace fv
