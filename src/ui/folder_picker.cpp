#include "ui/folder_picker.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTreeView>
#include <QVBoxLayout>

namespace fv::ui {

FolderPicker::FolderPicker(QWidget* parent, const QString& start, AskCreate ask_create)
    : QDialog(parent), model_(new QFileSystemModel(this)), name_(new QLineEdit(this)), tree_(new QTreeView(this)),
      ask_create_(std::move(ask_create))
{
    setWindowTitle(QStringLiteral("Select Directory"));
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives | QDir::Hidden);
    model_->setRootPath(QDir::rootPath());
    tree_->setModel(model_);
    for (int column = 1; column < model_->columnCount(); ++column)
        tree_->hideColumn(column);
    tree_->header()->hide();

    auto* name_label = new QLabel(QStringLiteral("Directory &Name:"), this);
    name_label->setBuddy(name_);
    auto* tree_label = new QLabel(QStringLiteral("&Directories:"), this);
    tree_label->setBuddy(tree_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(name_label);
    layout->addWidget(name_);
    layout->addWidget(tree_label);
    layout->addWidget(tree_, 1);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &FolderPicker::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &FolderPicker::reject);
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) { name_->setText(model_->filePath(index)); });

    // A start folder that cannot be shown opens the picker where the process is.
    show_in_tree(QFileInfo(start).isDir() ? start : QDir::currentPath());
    resize(420, 480);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void FolderPicker::show_in_tree(const QString& folder)
{
    const QModelIndex index = model_->index(QDir::cleanPath(folder));
    tree_->setCurrentIndex(index);
    tree_->scrollTo(index);
    name_->setText(QDir::cleanPath(folder));
}

QString FolderPicker::tree_folder() const
{
    const QModelIndex index = tree_->currentIndex();
    return index.isValid() ? model_->filePath(index) : QDir::currentPath();
}

QString FolderPicker::typed_folder() const
{
    const QString text = name_->text().trimmed();
    if (text.isEmpty())
        return {};
    return QDir::cleanPath(QDir(tree_folder()).absoluteFilePath(text));
}

void FolderPicker::set_typed_folder(const QString& text) { name_->setText(text); }

void FolderPicker::accept()
{
    const QString folder = typed_folder();
    // An empty name names no folder; the picker stays open.
    if (folder.isEmpty()) {
        QApplication::beep();
        return;
    }
    if (!QFileInfo(folder).isDir()) {
        if (!ask_create_(folder))
            return;
        // A folder that cannot be made is not reported: the run then finds nothing there.
        QDir().mkpath(folder);
    }
    chosen_ = folder;
    QDialog::accept();
}

}  // namespace fv::ui
