// The folder picker: the desktop's own folder dialog (Qt's where the desktop
// offers none), opened at the source folder. A typed name of a folder that
// does not exist yet is created with its parents once the user agrees.
#pragma once

#include <QFileDialog>

#include <functional>

namespace fv::ui {

class FolderPicker final : public QFileDialog {
    Q_OBJECT
public:
    // Asked before a missing folder is created; false keeps the picker open.
    using AskCreate = std::function<bool(const QString& path)>;

    // A start that is no folder opens the picker where the process is.
    FolderPicker(QWidget* parent, const QString& start, AskCreate ask_create);

    // The folder confirmed by OK, as an absolute path.
    QString chosen_folder() const;

    void accept() override;

private:
    AskCreate ask_create_;
};

}  // namespace fv::ui
