/*
 * Converts the design's numbers with one factor, the screen's DPI over 120, which positions, sizes
 * and fonts all reach through the call operator.
 */
#include "ui/design_scale.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace fv::ui {

DesignScale DesignScale::of_screen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return DesignScale(screen ? screen->logicalDotsPerInch() : 96.0);
}

int DesignScale::operator()(int design_pixels) const
{
    // Rounds to the nearest pixel: at 96 DPI the factor is 0.8, so 449 becomes 359.2 and then 359.
    return static_cast<int>(std::lround(design_pixels * factor_));
}

QRect DesignScale::rect(int left, int top, int width, int height) const
{
    return {(*this)(left), (*this)(top), (*this)(width), (*this)(height)};
}

QFont DesignScale::font(const QString& family, int design_pixel_height) const
{
    QFont font(family);
    // Qt refuses a pixel size of 0, which a small height could round to.
    font.setPixelSize(std::max(1, (*this)(design_pixel_height)));
    return font;
}

void DesignScale::place(QWidget& widget, int left, int top, int width, int height) const
{
    widget.setGeometry(rect(left, top, width, height));
}

void use_font_substitutes()
{
    QFont::insertSubstitutions(QString::fromLatin1(ms_sans_serif),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    QFont::insertSubstitutions(QString::fromLatin1(times_new_roman), {QStringLiteral("Liberation Serif")});
}

}  // namespace fv::ui
