#include "ui/folder_picker.h"

#include <QDir>
#include <QFileInfo>

namespace fv::ui {

FolderPicker::FolderPicker(QWidget* parent, const QString& start, AskCreate ask_create)
    : QFileDialog(parent), ask_create_(std::move(ask_create))
{
    setObjectName(QStringLiteral("FolderPicker"));
    setFileMode(QFileDialog::Directory);
    setOption(QFileDialog::ShowDirsOnly);
    setDirectory(QFileInfo(start).isDir() ? start : QDir::currentPath());
}

QString FolderPicker::chosen_folder() const
{
    const QStringList selected = selectedFiles();
    return selected.isEmpty() ? QString() : QDir::cleanPath(selected.front());
}

void FolderPicker::accept()
{
    // Qt's own dialog refuses a folder that does not exist; we offer to make it.
    // A folder that cannot be made is then reported by the dialog as not found.
    const QString folder = chosen_folder();
    if (!folder.isEmpty() && !QFileInfo::exists(folder)) {
        if (!ask_create_(folder))
            return;
        QDir().mkpath(folder);
    }
    QFileDialog::accept();
}

}  // namespace fv::ui
