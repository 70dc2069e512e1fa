// fotos-verkleinern: the desktop program.
#include "ui/dialogs.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("fotos-verkleinern"));
    QApplication::setApplicationVersion(QStringLiteral(FV_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("example.fotos_verkleinern.FotosVerkleinern"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/artwork/icon.png")));

    fv::ui::BoxDialogs dialogs;
    fv::ui::TForm1 window(fv::ui::system_start_up(), dialogs);
    window.show();
    return application.exec();
}
