// A length field: typing takes signs, digits and the decimal separator; the
// value is the text as an integer, or 1 when it is none, kept within the
// range, and the text shows that value once the field loses the focus.
#pragma once

#include <QSpinBox>

namespace fv::ui {

class SpinEdit final : public QSpinBox {
    Q_OBJECT
public:
    explicit SpinEdit(QWidget* parent = nullptr);

    // The text as the run reads it, before clamping.
    static int text_value(const QString& text);

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    int valueFromText(const QString& text) const override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool typeable(const QString& text) const;
};

}  // namespace fv::ui
