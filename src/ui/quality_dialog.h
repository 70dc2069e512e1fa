// The quality of lossy results, and a limit on each result's size.
#pragma once

#include "run/run_settings.h"
#include "ui/window_texts.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QSlider;
class QSpinBox;

namespace fv::ui {

class DesignScale;

inline constexpr int lowest_quality = 1;
inline constexpr int highest_quality = 100;
inline constexpr int largest_size_limit_kb = 999999;

// What the dialog sets: a quality of 1..100, and with limit_on at most
// limit_kb kilobytes (of 1024 bytes) per result.
struct QualityChoice {
    int quality = 90;
    bool limit_on = false;
    // Kept while the limit is off, for when it is turned on again.
    int limit_kb = 500;
    friend bool operator==(const QualityChoice&, const QualityChoice&) = default;
};

// The run's quality and size limit from the choice, and back.
void apply_quality(const QualityChoice& choice, EncodingPolicy& settings);
QualityChoice quality_of(const EncodingPolicy& settings);

class QualityDialog final : public QDialog {
    Q_OBJECT
public:
    QualityDialog(const DesignScale& scale, const WindowTexts& texts, const QualityChoice& choice,
                  QWidget* parent = nullptr);

    QualityChoice choice() const;

private:
    void show_quality(int quality);

    QSlider* quality_;
    QLabel* shown_quality_;
    QCheckBox* limit_on_;
    QSpinBox* limit_kb_;
};

}  // namespace fv::ui
