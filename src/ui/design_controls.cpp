#include "ui/design_controls.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include <algorithm>

namespace fv::ui {

namespace {

// The room a caption takes with its indicator; the style's own size hints add
// margins that the design never had.
int caption_width(const QAbstractButton& button)
{
    const int text = button.fontMetrics().horizontalAdvance(button.text());
    const QStyle& style = *button.style();
    if (qobject_cast<const QPushButton*>(&button))
        return text + button.fontMetrics().height();
    if (qobject_cast<const QRadioButton*>(&button))
        return style.pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, &button) +
               style.pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, &button) + text + 2;
    return style.pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &button) +
           style.pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, &button) + text + 2;
}

}  // namespace

void set_button_text(QAbstractButton* button, const char* utf8)
{
    button->setText(QString::fromUtf8(utf8));
    button->resize(std::max(button->property(design_width).toInt(), caption_width(*button)), button->height());
}

void set_label_text(QLabel* label, const char* utf8)
{
    label->setText(QString::fromUtf8(utf8));
    label->adjustSize();
}

void keep_apart(std::initializer_list<QWidget*> row, int gap)
{
    const QWidget* left_neighbour = nullptr;
    for (QWidget* control : row) {
        int left = control->property(design_left).toInt();
        // The design's own spacing stays wherever the neighbour leaves it room.
        if (left_neighbour && left_neighbour->geometry().right() >= left)
            left = left_neighbour->geometry().right() + 1 + gap;
        control->move(left, control->y());
        left_neighbour = control;
    }
}

}  // namespace fv::ui
