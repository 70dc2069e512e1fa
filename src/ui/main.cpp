// fotos-verkleinern: the desktop program.
#include "platform/system_language.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/window_arguments.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// 0 once the text is out, 1 when it could not be written (a full disk, a closed pipe).
int print(const std::string& text, std::FILE* stream)
{
    return std::fputs(text.c_str(), stream) < 0 || std::fflush(stream) != 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    using fv::ui::WindowArguments;
    const fv::Language language = fv::language_for_id(fv::system_default_language_id());
    // Help and the version are answered before Qt starts, so they need no display.
    const WindowArguments asked = fv::ui::parse_window_arguments(std::vector<std::string>(argv + 1, argv + argc));
    if (asked.action == WindowArguments::Action::help)
        return print(fv::ui::window_help_text(language), stdout);
    if (asked.action == WindowArguments::Action::version)
        return print(fv::ui::window_version_text(), stdout);

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("fotos-verkleinern"));
    QApplication::setApplicationVersion(QStringLiteral(FV_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("example.fotos_verkleinern.FotosVerkleinern"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/artwork/icon.png")));
    // Qt's own dialogs, the folder picker where the desktop offers none, speak
    // the desktop's language where Qt's translations are installed.
    QTranslator qt_texts;
    if (qt_texts.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qt_texts);

    // QApplication has taken its own options out of argv; any other option is
    // a mistake, and what is left are the files and folders to work on, as the
    // desktop entry's %F hands them.
    const WindowArguments arguments = fv::ui::parse_window_arguments(std::vector<std::string>(argv + 1, argv + argc));
    if (arguments.action == WindowArguments::Action::unknown_option) {
        print(fv::ui::unknown_option_text(language, arguments.unknown), stderr);
        return 2;
    }

    fv::ui::BoxDialogs dialogs;
    fv::ui::TForm1 window(fv::ui::system_start_up(arguments.paths), dialogs);
    window.show();
    return application.exec();
}
