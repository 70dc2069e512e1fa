/*
 * Shows the window's modal boxes and turns the user's answer into a plain return value. A call
 * blocks in a nested event loop until the box is answered, and the result is read before the box
 * goes out of scope. The choosing boxes return nothing on cancel, so the caller can keep its old
 * value; messages and error reports share show_box and differ in icon and detail.
 */
#include "ui/dialogs.h"

#include "ui/design_scale.h"
#include "ui/folder_picker.h"
#include "ui/name_pattern_dialog.h"
#include "ui/sizes_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace fv::ui {

namespace {

void show_box(QWidget* parent, QMessageBox::Icon icon, const QString& text, const QString& caption,
              const QString& detail = {})
{
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    // Without a detail the box keeps to its one text.
    if (!detail.isEmpty())
        box.setInformativeText(detail);
    box.exec();
}

}  // namespace

void BoxDialogs::show_message(QWidget* parent, const QString& text, const QString& caption, const QString& detail)
{
    show_box(parent, QMessageBox::NoIcon, text, caption, detail);
}

void BoxDialogs::show_error_report(QWidget* parent, const QString& text, const QString& caption)
{
    show_box(parent, QMessageBox::Critical, text, caption);
}

void BoxDialogs::show_failures(QWidget* parent, const QString& text, const QString& caption,
                               const QStringList& failures, const QString& detail)
{
    QDialog box(parent);
    box.setObjectName(QStringLiteral("Failures"));
    box.setWindowTitle(caption);
    // What is made with new here has box as its parent, so it goes when box leaves the scope.
    auto* layout = new QVBoxLayout(&box);
    auto* message = new QLabel(text, &box);
    message->setWordWrap(true);
    layout->addWidget(message);
    // A text field rather than a label: a long list scrolls, and the user can copy it.
    auto* list = new QPlainTextEdit(failures.join(QLatin1Char('\n')), &box);
    list->setReadOnly(true);
    // Without wrapping, a long path is scrolled sideways instead of being broken over several
    // lines.
    list->setLineWrapMode(QPlainTextEdit::NoWrap);
    list->setMinimumSize(480, 160);
    layout->addWidget(list);
    if (!detail.isEmpty())
        layout->addWidget(new QLabel(detail, &box));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    layout->addWidget(buttons);
    box.exec();
}

std::optional<QString> BoxDialogs::choose_folder(QWidget* parent, const QString& start)
{
    // The lambda refers to picker while picker is still being constructed. That holds because the
    // picker calls it from accept, which runs during exec. The question has the picker as its
    // parent, so it opens above it.
    FolderPicker picker(parent, start, [&picker](const QString&) {
        return QMessageBox::question(&picker, QStringLiteral("Confirm"),
                                     QStringLiteral("The specified directory does not exist. Create it?"),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    });
    if (picker.exec() != QDialog::Accepted)
        return std::nullopt;
    return picker.chosen_folder();
}

bool BoxDialogs::confirm(QWidget* parent, const QString& text, const QString& caption)
{
    // No is the default button, so pressing Enter by habit declines; closing the box counts as No
    // too.
    return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

std::optional<QualityChoice> BoxDialogs::choose_quality(QWidget* parent, Language language,
                                                         const QualityChoice& current)
{
    QualityDialog dialog(DesignScale::of_screen(), window_texts(language), current, parent);
    // Any result but Accepted is a cancel, so closing the dialog by its frame changes nothing.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.choice();
}

std::optional<std::vector<NamedSize>> BoxDialogs::choose_sizes(QWidget* parent, Language language,
                                                               const std::vector<NamedSize>& current)
{
    SizesDialog dialog(window_texts(language), current, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.sizes();
}

std::optional<std::string> BoxDialogs::choose_name_pattern(QWidget* parent, Language language,
                                                           const std::string& current)
{
    NamePatternDialog dialog(window_texts(language), language, current, parent);
    // An empty pattern is a valid choice, so a cancel is told by nullopt and not by an empty
    // string.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.pattern();
}

}  // namespace fv::ui
