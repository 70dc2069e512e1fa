// Controls placed at the design's positions, and captions that widen them
// where the text needs more room than the design gave.
#pragma once

#include "ui/design_scale.h"

#include <QFont>
#include <QWidget>

#include <initializer_list>

class QAbstractButton;
class QLabel;

namespace fv::ui {

// A place in the design's pixels.
struct Place {
    int left, top, width, height;
};

// The properties that keep a control's design width for set_button_text and
// its design left edge for keep_apart.
inline constexpr const char* design_width = "fv_design_width";
inline constexpr const char* design_left = "fv_design_left";

template <class Control>
Control* add_control(QWidget* parent, const char* name, const DesignScale& scale, Place place, const QFont& font)
{
    auto* control = new Control(parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setFont(font);
    scale.place(*control, place.left, place.top, place.width, place.height);
    control->setProperty(design_width, control->width());
    control->setProperty(design_left, control->x());
    return control;
}

// Buttons and boxes keep their design width unless their text needs more,
// as the substituted fonts and the style's indicators may.
void set_button_text(QAbstractButton* button, const char* utf8);

// Labels size themselves to their text from their top-left corner.
void set_label_text(QLabel* label, const char* utf8);

// A row of controls, left to right: each stands at its design place, or,
// where its left neighbour's caption has grown into it (a font wider than
// the design's), gap pixels right of that neighbour.
void keep_apart(std::initializer_list<QWidget*> row, int gap);

}  // namespace fv::ui
