// The pattern results are named by: a field for it, what its fields stand
// for, and the name it gives an example photo. OK is refused, with the
// reason shown, while the pattern could put results outside their folder.
#pragma once

#include "ui/window_texts.h"

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;

namespace fv::ui {

// What the pattern makes of IMG_1234.jpg at 1920 × 1280 in the size "Web",
// or the pattern's refusal; an empty pattern shows the names it stands for,
// of one size and of several.
QString name_pattern_example(const WindowTexts& texts, Language language, const std::string& pattern);

class NamePatternDialog final : public QDialog {
    Q_OBJECT
public:
    // pattern in the file system's encoding; empty for the default names.
    NamePatternDialog(const WindowTexts& texts, Language language, const std::string& pattern,
                      QWidget* parent = nullptr);

    std::string pattern() const;

    void accept() override;

private:
    void show_example();

    const WindowTexts& texts_;
    Language language_;
    QLineEdit* pattern_;
    QLabel* example_;
};

}  // namespace fv::ui
