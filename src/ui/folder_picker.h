// The folder picker: a folder tree and a name field that also takes a folder
// that does not exist yet, which is created with its parents once the user
// agrees.
#pragma once

#include <QDialog>

#include <functional>

class QFileSystemModel;
class QLineEdit;
class QTreeView;

namespace fv::ui {

class FolderPicker final : public QDialog {
    Q_OBJECT
public:
    // Asked before a missing folder is created; false keeps the picker open.
    using AskCreate = std::function<bool(const QString& path)>;

    FolderPicker(QWidget* parent, const QString& start, AskCreate ask_create);

    // The name field's folder as an absolute path; a relative name is taken
    // from the folder shown in the tree.
    QString typed_folder() const;
    void set_typed_folder(const QString& text);
    // The folder confirmed by OK.
    QString chosen_folder() const { return chosen_; }

    void accept() override;

private:
    void show_in_tree(const QString& folder);
    QString tree_folder() const;

    QFileSystemModel* model_;
    QLineEdit* name_;
    QTreeView* tree_;
    AskCreate ask_create_;
    QString chosen_;
};

}  // namespace fv::ui
