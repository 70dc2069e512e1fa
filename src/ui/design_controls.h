// Controls placed at the design's positions, and captions that widen them
// where the text needs more room than the design gave.
#pragma once

#include "ui/design_scale.h"

#include <QFont>
#include <QWidget>

class QAbstractButton;
class QLabel;

namespace fv::ui {

// A place in the design's pixels.
struct Place {
    int left, top, width, height;
};

// The property that keeps a control's design width for set_button_text.
inline constexpr const char* design_width = "fv_design_width";

template <class Control>
Control* add_control(QWidget* parent, const char* name, const DesignScale& scale, Place place, const QFont& font)
{
    auto* control = new Control(parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setFont(font);
    scale.place(*control, place.left, place.top, place.width, place.height);
    control->setProperty(design_width, control->width());
    return control;
}

// Buttons and boxes keep their design width unless their text needs more,
// as the substituted fonts and the style's indicators may.
void set_button_text(QAbstractButton* button, const char* utf8);

// Labels size themselves to their text from their top-left corner.
void set_label_text(QLabel* label, const char* utf8);

}  // namespace fv::ui
