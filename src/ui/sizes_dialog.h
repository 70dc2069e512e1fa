// The list of named sizes: tick, name, kind and sides of each; sizes can be
// added and removed. OK is refused, with the reason shown below the list,
// while a name could not go into a file name.
#pragma once

#include "ui/named_sizes.h"
#include "ui/window_texts.h"

#include <QDialog>

#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

namespace fv::ui {

class SizesDialog final : public QDialog {
    Q_OBJECT
public:
    SizesDialog(const WindowTexts& texts, const std::vector<NamedSize>& sizes, QWidget* parent = nullptr);

    std::vector<NamedSize> sizes() const;

    void accept() override;

private:
    void add_row(const NamedSize& size);
    void add_size();
    void remove_size();
    SizeKind kind_of(int row) const;
    // A percentage has no sides, a box no percentage.
    void show_kind(int row);

    const WindowTexts& texts_;
    QTableWidget* table_;
    QLabel* refusal_;
    QPushButton* remove_;
};

}  // namespace fv::ui
