/*
 * Sorts the command line into paths and one action, and supplies the texts for the actions that
 * only print. The parser prints nothing itself: the caller looks at the action and, for
 * unknown_option, passes the stored option on to unknown_option_text. Languages other than German
 * get the English texts.
 */
#include "ui/window_arguments.h"

namespace fv::ui {

namespace {

// The length check makes "-" alone a path; an empty argument is one as well.
bool is_option(const std::string& argument) { return argument.size() > 1 && argument.front() == '-'; }

}  // namespace

WindowArguments parse_window_arguments(const std::vector<std::string>& arguments)
{
    WindowArguments parsed;
    bool options_end = false;
    for (const std::string& argument : arguments) {
        // Tested first, so that after "--" even a second "--" is a path. For example, "-x a.jpg --
        // -b.jpg" gives the paths "a.jpg" and "-b.jpg" and the unknown option "-x".
        if (options_end || !is_option(argument)) {
            parsed.paths.push_back(argument);
        } else if (argument == "--") {
            options_end = true;
        } else if (argument == "-h" || argument == "--help") {
            parsed.action = WindowArguments::Action::help;
            // Returning at once lets help win over an unknown option seen earlier; paths then
            // holds just what came before.
            return parsed;
        } else if (argument == "--version") {
            parsed.action = WindowArguments::Action::version;
            return parsed;
        } else if (parsed.unknown.empty()) {
            // Only the first unknown option is kept, and the scan goes on because a later --help
            // or --version still wins.
            parsed.unknown = argument;
        }
    }
    // Decided after the loop, when neither help nor version has turned up.
    if (!parsed.unknown.empty())
        parsed.action = WindowArguments::Action::unknown_option;
    return parsed;
}

std::string window_help_text(Language language)
{
    if (language == Language::german)
        return R"(Aufruf: fotos-verkleinern [OPTION]... [--] [DATEI|VERZEICHNIS]...
Öffnet das Fenster von Fotos verkleinern mit den genannten Bildern und
Verzeichnissen; ein einzelnes Verzeichnis wird das Quellverzeichnis.

  -h, --help     dieser Text
      --version  die Versionsnummer

"--" beendet die Optionen: was folgt, ist immer eine Datei. Qts eigene
Optionen (etwa -platform oder -style) gelten auch. Ohne Fenster verkleinert
das Programm verkleinern.
)";
    return R"(Usage: fotos-verkleinern [OPTION]... [--] [FILE|FOLDER]...
Opens the window of Image Resizer with the images and folders named; a
single folder becomes the source folder.

  -h, --help     this text
      --version  the program's version

"--" ends the options: what follows is always a file. Qt's own options
(such as -platform or -style) are taken as well. The program verkleinern
resizes without a window.
)";
}

std::string window_version_text()
{
    std::string text = "fotos-verkleinern ";
    text += FV_VERSION;
    return text + "\n";
}

std::string unknown_option_text(Language language, const std::string& option)
{
    if (language == Language::german)
        return "fotos-verkleinern: unbekannte Option " + option + "\n" +
               "\"fotos-verkleinern --help\" zeigt die Optionen; eine Datei, deren Name mit \"-\" beginnt, "
               "folgt nach \"--\".\n";
    return "fotos-verkleinern: unknown option " + option + "\n" +
           "\"fotos-verkleinern --help\" lists the options; a file whose name starts with \"-\" goes after \"--\".\n";
}

}  // namespace fv::ui
