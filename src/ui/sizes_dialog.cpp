/*
 * Edits a list of named sizes in a table, one row per size, and hands back the result through
 * sizes(). The table itself holds the state: add_row turns a size into a checkable name item, a
 * kind box and three number boxes, and sizes() reads them back row by row. The caller's list is
 * never changed. OK passes the list to refused_size_name and closes the dialog only when no name
 * is refused; the kind box decides which numbers can be edited.
 */
#include "ui/sizes_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <tuple>

namespace fv::ui {

namespace {

// Unscoped, so the values serve directly as column numbers. Their order must match the header
// labels, and column_count must stay last.
enum Column { name_column, kind_column, percentage_column, width_column, height_column, column_count };

// Valid only for the percentage, width and height columns of a row add_row has filled: the cast is
// unchecked, and the kind column holds a QComboBox.
QSpinBox* number_box(const QTableWidget& table, int row, int column)
{
    return static_cast<QSpinBox*>(table.cellWidget(row, column));
}

QString refusal_text(const WindowTexts& texts, SizeNameProblem problem, const std::string& name)
{
    switch (problem) {
    case SizeNameProblem::empty: return QString::fromUtf8(texts.sizes_name_empty);
    case SizeNameProblem::not_plain:
        return QString::fromUtf8(texts.sizes_name_not_plain).arg(QString::fromStdString(name));
    case SizeNameProblem::twice: return QString::fromUtf8(texts.sizes_name_twice).arg(QString::fromStdString(name));
    }
    return {};
}

}  // namespace

SizesDialog::SizesDialog(const WindowTexts& texts, const std::vector<NamedSize>& sizes, QWidget* parent)
    : QDialog(parent), texts_(texts)
{
    setObjectName(QStringLiteral("SizesDialog"));
    setWindowTitle(QString::fromUtf8(texts.sizes_title));

    auto* hint = new QLabel(QString::fromUtf8(texts.sizes_hint), this);
    hint->setWordWrap(true);
    table_ = new QTableWidget(0, column_count, this);
    table_->setObjectName(QStringLiteral("Sizes"));
    table_->setHorizontalHeaderLabels({QString::fromUtf8(texts.sizes_name), QString::fromUtf8(texts.sizes_kind),
                                       QString::fromUtf8(texts.sizes_percentage_column),
                                       QString::fromUtf8(texts.sizes_width), QString::fromUtf8(texts.sizes_height)});
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(name_column, QHeaderView::Stretch);
    // "Füllen und zuschneiden" is read whole.
    table_->horizontalHeader()->setSectionResizeMode(kind_column, QHeaderView::ResizeToContents);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setAccessibleName(QString::fromUtf8(texts.sizes_title));
    // add_row uses both texts_ and the table with its columns, so these must be set up before.
    for (const NamedSize& size : sizes)
        add_row(size);
    refusal_ = new QLabel(this);
    refusal_->setObjectName(QStringLiteral("Refusal"));
    refusal_->setWordWrap(true);
    refusal_->hide();

    auto* add = new QPushButton(QString::fromUtf8(texts.sizes_add), this);
    add->setObjectName(QStringLiteral("AddSize"));
    remove_ = new QPushButton(QString::fromUtf8(texts.sizes_remove), this);
    remove_->setObjectName(QStringLiteral("RemoveSize"));
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QString::fromUtf8(texts.dialog_ok), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QString::fromUtf8(texts.dialog_cancel), QDialogButtonBox::RejectRole);

    auto* edit = new QHBoxLayout;
    edit->addWidget(add);
    edit->addWidget(remove_);
    edit->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(table_);
    layout->addWidget(refusal_);
    layout->addLayout(edit);
    layout->addWidget(buttons);
    resize(640, 360);

    connect(add, &QPushButton::clicked, this, &SizesDialog::add_size);
    connect(remove_, &QPushButton::clicked, this, &SizesDialog::remove_size);
    // Only the name column holds items, the others hold widgets. As whole rows are selected, that
    // one item is enough to tell that a row is chosen.
    connect(table_, &QTableWidget::itemSelectionChanged, this,
            [this] { remove_->setEnabled(!table_->selectedItems().isEmpty()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // No row is selected yet and the signal only reports changes, so the button's first state is
    // set by hand.
    remove_->setEnabled(false);
}

// Appends the size as the last row. The boxes are made without a parent; setCellWidget gives them
// to the table, which deletes them with their row.
void SizesDialog::add_row(const NamedSize& size)
{
    const int row = table_->rowCount();
    table_->insertRow(row);
    auto* name = new QTableWidgetItem(QString::fromStdString(size.name));
    name->setFlags(name->flags() | Qt::ItemIsUserCheckable);
    name->setCheckState(size.ticked ? Qt::Checked : Qt::Unchecked);
    table_->setItem(row, name_column, name);

    auto* kind = new QComboBox;
    // These captions must stand in the order of listed_kinds, as the index is used in both
    // directions: fill is 2 there and must be the third caption here.
    kind->addItems({QString::fromUtf8(texts_.sizes_percentage), QString::fromUtf8(texts_.sizes_fit),
                    QString::fromUtf8(texts_.sizes_fill), QString::fromUtf8(texts_.sizes_stretch)});
    kind->setCurrentIndex(static_cast<int>(std::find(std::begin(listed_kinds), std::end(listed_kinds),
                                                     size.geometry.kind) - std::begin(listed_kinds)));
    table_->setCellWidget(row, kind_column, kind);
    const SizeGeometry& geometry = size.geometry;
    for (const auto& [column, low, high, value] :
         {std::tuple{percentage_column, smallest_percentage, largest_percentage, geometry.percentage},
          {width_column, 1, largest_side, geometry.width},
          {height_column, 1, largest_side, geometry.height}}) {
        auto* number = new QSpinBox;
        // The range has to come before the value: a new QSpinBox ends at 99 and would cut a width
        // of 1920 down to that.
        number->setRange(low, high);
        number->setValue(value);
        table_->setCellWidget(row, column, number);
    }
    number_box(*table_, row, percentage_column)->setSuffix(QStringLiteral(" %"));
    // Needs all of the row's boxes in place, since it fetches them from the table. The kind was
    // set before its signal was connected, so this first call is made directly.
    show_kind(row);
    // Rows move up when one above is removed, so the row is found from the box.
    connect(kind, &QComboBox::currentIndexChanged, this, [this, kind] {
        for (int at = 0; at < table_->rowCount(); ++at)
            if (table_->cellWidget(at, kind_column) == kind)
                show_kind(at);
    });
}

SizeKind SizesDialog::kind_of(int row) const
{
    const int index = static_cast<const QComboBox*>(table_->cellWidget(row, kind_column))->currentIndex();
    // Keeps the index inside listed_kinds. A box with nothing chosen reports -1, which becomes a
    // huge unsigned number and is clamped to 3, stretch.
    return listed_kinds[std::clamp<std::size_t>(static_cast<std::size_t>(index), 0, std::size(listed_kinds) - 1)];
}

// Disabled boxes keep their numbers, so changing the kind and back loses nothing, and sizes()
// still returns them.
void SizesDialog::show_kind(int row)
{
    const bool percent = kind_of(row) == SizeKind::percent;
    number_box(*table_, row, percentage_column)->setEnabled(percent);
    number_box(*table_, row, width_column)->setEnabled(!percent);
    number_box(*table_, row, height_column)->setEnabled(!percent);
}

// The new size starts with NamedSize's geometry, a fit in 1920 × 1920, and is ticked. Two added
// without renaming share a name, so OK refuses the second.
void SizesDialog::add_size()
{
    NamedSize size;
    size.name = texts_.sizes_new_name;
    size.ticked = true;
    add_row(size);
    // Making the cell current also selects its row, which enables the remove button.
    table_->setCurrentCell(table_->rowCount() - 1, name_column);
    table_->editItem(table_->item(table_->rowCount() - 1, name_column));
}

void SizesDialog::remove_size()
{
    const int row = table_->currentRow();
    // The current row is -1 when there is none, as in an empty table.
    if (row >= 0)
        table_->removeRow(row);
}

// Gives one entry per row in the table's order, which accept relies on to turn an index back into
// a row.
std::vector<NamedSize> SizesDialog::sizes() const
{
    std::vector<NamedSize> sizes;
    for (int row = 0; row < table_->rowCount(); ++row) {
        const QTableWidgetItem* name = table_->item(row, name_column);
        NamedSize size;
        // A name of spaces only becomes empty here and is then refused as such.
        size.name = name->text().trimmed().toStdString();
        size.ticked = name->checkState() == Qt::Checked;
        SizeGeometry& geometry = size.geometry;
        geometry.kind = kind_of(row);
        // Pairs each column with the field it fills; the pointers lead into size, so they are used
        // up before it is moved into the list.
        for (const auto& [column, value] : {std::pair{percentage_column, &geometry.percentage},
                                            {width_column, &geometry.width}, {height_column, &geometry.height}}) {
            QSpinBox* number = number_box(*table_, row, column);
            // Takes in a number that was typed but not yet committed, for instance while the box
            // still has the focus.
            number->interpretText();
            *value = number->value();
        }
        sizes.push_back(std::move(size));
    }
    return sizes;
}

void SizesDialog::accept()
{
    // One snapshot serves both the check and the message, so the index is sure to fit the list the
    // name is taken from.
    const std::vector<NamedSize> chosen = sizes();
    const std::optional<RefusedSizeName> refused = refused_size_name(chosen);
    if (!refused) {
        QDialog::accept();
        return;
    }
    refusal_->setText(refusal_text(texts_, refused->problem, chosen[refused->index].name));
    refusal_->show();
    // The name to mend is opened for typing.
    const int row = static_cast<int>(refused->index);
    table_->setCurrentCell(row, name_column);
    table_->editItem(table_->item(row, name_column));
}

}  // namespace fv::ui
