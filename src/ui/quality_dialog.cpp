/*
 * Lets the user choose the quality and size limit, and converts that choice to and from the run's
 * settings. The settings hold one number of bytes where 0 means no limit, while the choice holds a
 * switch and a kilobyte count, so quality_of and apply_quality translate between the two forms.
 * The dialog starts from a given choice, keeps its state in the controls alone and hands back a
 * new choice through choice().
 */
#include "ui/quality_dialog.h"

#include "ui/design_controls.h"
#include "ui/design_scale.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>

namespace fv::ui {

void apply_quality(const QualityChoice& choice, EncodingPolicy& settings)
{
    settings.quality = choice.quality;
    // 500 KB becomes 512000 bytes. With the limit off the kilobyte count is dropped, so quality_of
    // later returns the default count.
    settings.max_size = choice.limit_on ? std::uint64_t(choice.limit_kb) * 1024 : 0;
}

QualityChoice quality_of(const EncodingPolicy& settings)
{
    QualityChoice choice;
    // Settings may hold a quality outside the slider's range, so it is brought into 1..100 here.
    choice.quality = std::clamp(settings.quality, lowest_quality, highest_quality);
    if (settings.max_size > 0) {
        choice.limit_on = true;
        // A limit that is no whole number of kilobytes rounds up to one.
        const std::uint64_t kb = settings.max_size / 1024 + (settings.max_size % 1024 != 0 ? 1 : 0);
        // The cap is applied while the value is still 64 bits wide, so the cast to int cannot lose
        // anything. 512000 bytes give 500, 512001 give 501.
        choice.limit_kb = static_cast<int>(std::min<std::uint64_t>(kb, largest_size_limit_kb));
    }
    return choice;
}

QualityDialog::QualityDialog(const DesignScale& scale, const WindowTexts& texts, const QualityChoice& choice,
                             QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("QualityDialog"));
    setWindowTitle(QString::fromUtf8(texts.quality_title));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    const QFont plain = scale.font(QString::fromLatin1(ms_sans_serif), 16);
    const QFont option = scale.font(QString::fromLatin1(times_new_roman), 20);
    setFont(plain);

    auto* label = add_control<QLabel>(this, "QualityLabel", scale, {16, 16, 305, 26}, option);
    set_label_text(label, texts.quality_label);
    quality_ = add_control<QSlider>(this, "Quality", scale, {16, 48, 305, 45}, plain);
    quality_->setOrientation(Qt::Horizontal);
    quality_->setRange(lowest_quality, highest_quality);
    quality_->setTickInterval(10);
    quality_->setTickPosition(QSlider::TicksBelow);
    shown_quality_ = add_control<QLabel>(this, "QualityValue", scale, {336, 56, 48, 29},
                                         scale.font(QString::fromLatin1(ms_sans_serif), 23));

    limit_on_ = add_control<QCheckBox>(this, "SizeLimit", scale, {16, 104, 113, 25}, option);
    set_button_text(limit_on_, texts.quality_limit);
    limit_kb_ = add_control<QSpinBox>(this, "SizeLimitKB", scale, {136, 104, 97, 26}, plain);
    limit_kb_->setRange(1, largest_size_limit_kb);
    auto* unit = add_control<QLabel>(this, "SizeLimitUnit", scale, {240, 104, 145, 26}, option);
    set_label_text(unit, texts.quality_limit_unit);
    // The spin box and its unit move right where the box's caption needs the room.
    limit_kb_->move(std::max(limit_kb_->x(), limit_on_->geometry().right() + 1 + scale(4)), limit_kb_->y());
    // The unit is placed after the field because it is measured from the field's final position.
    // QRect::right() is the last column inside the rectangle, hence the + 1.
    unit->move(std::max(unit->x(), limit_kb_->geometry().right() + 1 + scale(7)), unit->y());

    auto* ok = add_control<QPushButton>(this, "OK", scale, {208, 144, 81, 25}, plain);
    set_button_text(ok, texts.dialog_ok);
    ok->setDefault(true);
    auto* cancel = add_control<QPushButton>(this, "Cancel", scale, {304, 144, 81, 25}, plain);
    set_button_text(cancel, texts.dialog_cancel);
    // The dialog grows with the unit label when long captions push it right, and the two buttons
    // are then laid out from that right edge, Cancel first because OK is placed against it.
    const int right = std::max(scale(400), unit->geometry().right() + 1 + scale(16));
    cancel->move(right - scale(16) - cancel->width(), cancel->y());
    ok->move(cancel->x() - scale(15) - ok->width(), ok->y());
    setFixedSize(right, scale(184));

    connect(quality_, &QSlider::valueChanged, this, &QualityDialog::show_quality);
    connect(limit_on_, &QCheckBox::toggled, limit_kb_, &QSpinBox::setEnabled);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    quality_->setValue(choice.quality);
    // valueChanged fires only on a change. A choice of 1 equals the value the slider already has
    // from its range, so without this call the label would stay empty.
    show_quality(quality_->value());
    limit_kb_->setValue(choice.limit_kb);
    limit_on_->setChecked(choice.limit_on);
    // Needed for the same reason: an unchecked box that stays unchecked emits no toggled, and the
    // field would remain enabled.
    limit_kb_->setEnabled(choice.limit_on);
}

void QualityDialog::show_quality(int quality)
{
    shown_quality_->setText(QString::number(quality));
    // The label takes the width of its new text, so that "100" is not cut off after "99".
    shown_quality_->adjustSize();
}

QualityChoice QualityDialog::choice() const
{
    // What is typed into the size counts as if the field had lost the focus.
    limit_kb_->interpretText();
    return {quality_->value(), limit_on_->isChecked(), limit_kb_->value()};
}

}  // namespace fv::ui
