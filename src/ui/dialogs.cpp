#include "ui/dialogs.h"

#include "ui/folder_picker.h"

#include <QMessageBox>

namespace fv::ui {

namespace {

void show_box(QWidget* parent, QMessageBox::Icon icon, const QString& text, const QString& caption)
{
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

}  // namespace

void BoxDialogs::show_message(QWidget* parent, const QString& text, const QString& caption)
{
    show_box(parent, QMessageBox::NoIcon, text, caption);
}

void BoxDialogs::show_error_report(QWidget* parent, const QString& text, const QString& caption)
{
    show_box(parent, QMessageBox::Critical, text, caption);
}

std::optional<QString> BoxDialogs::choose_folder(QWidget* parent, const QString& start)
{
    FolderPicker picker(parent, start, [&picker](const QString&) {
        return QMessageBox::question(&picker, QStringLiteral("Confirm"),
                                     QStringLiteral("The specified directory does not exist. Create it?"),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    });
    if (picker.exec() != QDialog::Accepted)
        return std::nullopt;
    return picker.chosen_folder();
}

}  // namespace fv::ui
