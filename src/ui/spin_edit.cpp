/*
 * Accepts loosely typed text and turns it into a number late. validate and keyPressEvent share
 * typeable() to decide which characters may be entered, and valueFromText passes the text to
 * text_value.
 */
#include "ui/spin_edit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>

#include <algorithm>
#include <climits>

namespace fv::ui {

SpinEdit::SpinEdit(QWidget* parent) : QSpinBox(parent) {}

int SpinEdit::text_value(const QString& text)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    // Empty text, "12-" and a number with a decimal part such as "12.5" all give 1.
    if (!ok)
        return 1;
    // Anything beyond int is out of range either way; clamping sees its sign.
    return static_cast<int>(std::clamp<qlonglong>(value, INT_MIN, INT_MAX));
}

bool SpinEdit::typeable(const QString& text) const
{
    const QChar separator = locale().decimalPoint().front();
    for (const QChar c : text) {
        if (!c.isDigit() && c != QLatin1Char('+') && c != QLatin1Char('-') && c != separator)
            return false;
    }
    return true;
}

QValidator::State SpinEdit::validate(QString& input, int&) const
{
    // Unfinished text such as "-" counts as acceptable too, since valueFromText finds a value for
    // it.
    return typeable(input) ? QValidator::Acceptable : QValidator::Invalid;
}

int SpinEdit::valueFromText(const QString& text) const { return text_value(text); }

void SpinEdit::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Backspace and similar keys carry no printable text and go on to the base class.
    const bool printable = !text.isEmpty() && text.front().isPrint();
    if (enter || (printable && !typeable(text))) {
        QApplication::beep();
        event->accept();
        return;
    }
    QSpinBox::keyPressEvent(event);
}

}  // namespace fv::ui
