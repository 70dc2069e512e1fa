// The window was laid out for 120 pixels per inch; this turns its numbers
// into the screen's.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>

class QWidget;

namespace fv::ui {

class DesignScale {
public:
    explicit DesignScale(double logical_dpi) : factor_(logical_dpi / 120.0) {}
    // From the primary screen's logical DPI.
    static DesignScale of_screen();

    int operator()(int design_pixels) const;
    QRect rect(int left, int top, int width, int height) const;
    // A font of the design's character height in pixels.
    QFont font(const QString& family, int design_pixel_height) const;
    // Places widget at the design position and size.
    void place(QWidget& widget, int left, int top, int width, int height) const;

private:
    double factor_;
};

// The design's fonts; the system substitutes what it has.
inline constexpr const char* times_new_roman = "Times New Roman";
inline constexpr const char* ms_sans_serif = "MS Sans Serif";

// Names the metric twins of the design's fonts where the system knows none.
void use_font_substitutes();

}  // namespace fv::ui
