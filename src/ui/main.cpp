// fotos-verkleinern: the desktop program.
#include "ui/dialogs.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QIcon>

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("fotos-verkleinern"));
    QApplication::setApplicationVersion(QStringLiteral(FV_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("example.fotos_verkleinern.FotosVerkleinern"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/artwork/icon.png")));

    fv::ui::BoxDialogs dialogs;
    // QApplication has taken its own options out of argv; what is left are
    // the files and folders to work on, as the desktop entry's %F hands them.
    fv::ui::TForm1 window(fv::ui::system_start_up(std::vector<std::string>(argv + 1, argv + argc)), dialogs);
    window.show();
    return application.exec();
}
