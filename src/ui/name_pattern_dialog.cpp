/*
 * Lets the user type the pattern that result names are built from and shows, at every change, what
 * it makes of a fixed sample photo. name_pattern_example picks the text: the default names for an
 * empty pattern, the refusal for one the check throws on, the expanded name otherwise. The field
 * is the only store; show_example and accept both read it through pattern(), so what is judged is
 * the trimmed text a caller gets.
 */
#include "ui/name_pattern_dialog.h"

#include "platform/errors.h"
#include "run/name_pattern.h"
#include "ui/file_system_text.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace fv::ui {

namespace {

// A photo as a phone names it, in a size of the ready-made list.
const NameFields example_fields{"IMG_1234", "jpg", 1920, 1280, "Web"};

QString example_name(std::string_view pattern, Language language)
{
    return from_file_system(expand_name_pattern(pattern, example_fields, language));
}

// The pattern's refusal, or nothing.
std::optional<QString> refusal_of(const std::string& pattern, Language language)
{
    // The check answers by throwing: an Error's text becomes the refusal, other exceptions pass
    // through.
    try {
        check_name_pattern(pattern, language);
        return std::nullopt;
    } catch (const Error& refused) {
        return from_file_system(refused.what());
    }
}

}  // namespace

QString name_pattern_example(const WindowTexts& texts, Language language, const std::string& pattern)
{
    // Comes before the check, since an empty pattern stands for the default names and is no
    // refusal.
    if (pattern.empty())
        return QString::fromUtf8(texts.name_pattern_default_example)
            .arg(example_name(default_name_pattern(1), language), example_name(default_name_pattern(2), language));
    if (const std::optional<QString> refusal = refusal_of(pattern, language))
        return *refusal;
    return QString::fromUtf8(texts.name_pattern_example).arg(example_name(pattern, language));
}

// Keeps a reference to texts, which must outlive the dialog, as each change of the field reads it
// again.
NamePatternDialog::NamePatternDialog(const WindowTexts& texts, Language language, const std::string& pattern,
                                     QWidget* parent)
    : QDialog(parent), texts_(texts), language_(language)
{
    setObjectName(QStringLiteral("NamePatternDialog"));
    setWindowTitle(QString::fromUtf8(texts.name_pattern_title));

    auto* label = new QLabel(QString::fromUtf8(texts.name_pattern_label), this);
    pattern_ = new QLineEdit(from_file_system(pattern), this);
    pattern_->setObjectName(QStringLiteral("NamePattern"));
    pattern_->setPlaceholderText(QString::fromLatin1(default_name_pattern(1).c_str()));
    label->setBuddy(pattern_);
    auto* hint = new QLabel(QString::fromUtf8(texts.name_pattern_hint), this);
    hint->setWordWrap(true);
    example_ = new QLabel(this);
    example_->setObjectName(QStringLiteral("Example"));
    example_->setWordWrap(true);
    // The example repeats what was typed; as plain text, a pattern such as "<b>" is shown as it
    // stands instead of being taken for markup.
    example_->setTextFormat(Qt::PlainText);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QString::fromUtf8(texts.dialog_ok), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QString::fromUtf8(texts.dialog_cancel), QDialogButtonBox::RejectRole);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(pattern_);
    layout->addWidget(hint);
    layout->addWidget(example_);
    layout->addWidget(buttons);
    resize(520, sizeHint().height());

    connect(pattern_, &QLineEdit::textChanged, this, &NamePatternDialog::show_example);
    // accept is virtual, so this reaches the override below and its check.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The field was filled before textChanged was connected, so the first example is asked for
    // here.
    show_example();
}

std::string NamePatternDialog::pattern() const
{
    // Spaces at either end of a file name are hard to see and to type again.
    return file_system_text(pattern_->text().trimmed());
}

void NamePatternDialog::show_example() { example_->setText(name_pattern_example(texts_, language_, pattern())); }

void NamePatternDialog::accept()
{
    const std::string chosen = pattern();
    if (chosen.empty() || !refusal_of(chosen, language_)) {
        QDialog::accept();
        return;
    }
    // The example already says why; the pattern is kept for mending.
    pattern_->setFocus();
}

}  // namespace fv::ui
