// The list of named sizes: what a first start offers, how sizes are written
// for the command line, how the list is kept, names that cannot go into file
// names, and editing it in its dialog.
#include "support/temp_dir.h"
#include "ui/named_sizes.h"
#include "ui/sizes_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest>

namespace fv::ui::test {

// Checks the list of sizes at three levels: the plain functions that make, pick and check sizes,
// their way through QSettings and back, and the dialog that edits them in a table. The settings
// tests use files in a temporary folder, so the user's own settings stay untouched. The dialog
// tests reach widgets by object name and by cell, with name, kind, percentage, width and height in
// columns 0 to 4, so reordering the columns breaks them. A slot ending in _data supplies the rows
// for the slot of the same name, which runs once per row.
class SizesDialogTest : public QObject {
    Q_OBJECT

private slots:
    void a_first_start_offers_ready_made_sizes_in_its_language()
    {
        const std::vector<NamedSize> german = ready_made_sizes(Language::german);
        const std::vector<NamedSize> english = ready_made_sizes(Language::english);
        QCOMPARE(german.size(), english.size());
        // The same index is used for both languages, because the two lists are expected to hold
        // their sizes in the same order.
        QCOMPARE(QString::fromStdString(german[3].name), QStringLiteral("Quadrat"));
        QCOMPARE(QString::fromStdString(english[3].name), QStringLiteral("Square"));
        QCOMPARE(size_geometry_text(german[3].geometry), std::string("1080x1080^"));
        QVERIFY(ticked_sizes(german).empty());
    }

    void the_list_comes_back_as_it_was_kept()
    {
        const fv::test::TempDir folder;
        const QString path = QString::fromStdString(folder.file("choices.conf"));
        std::vector<NamedSize> kept = ready_made_sizes(Language::english);
        kept[1].ticked = true;
        // The geometry is given as kind, percentage, width and height. The ä checks that a name
        // outside ASCII survives the file.
        kept.push_back({"Thumb ä", {SizeKind::percent, 12, 1920, 1920}, true});
        {
            // The inner scope ends this QSettings before the next one opens the same path; its
            // destructor writes pending changes to the file.
            QSettings file(path, QSettings::IniFormat);
            write_named_sizes(file, kept);
        }
        QSettings file(path, QSettings::IniFormat);
        QCOMPARE(read_named_sizes(file), std::optional(kept));
        QCOMPARE(ticked_sizes(kept).size(), std::size_t{2});

        // Emptied by the user, the list stays empty rather than coming back ready-made.
        write_named_sizes(file, {});
        // An optional holding an empty vector differs from an empty optional: the first says that
        // the list was emptied, the second, checked below, that none was ever kept.
        QCOMPARE(read_named_sizes(file), std::optional(std::vector<NamedSize>{}));
        // A file that never kept a list has none.
        QSettings other(QString::fromStdString(folder.file("other.conf")), QSettings::IniFormat);
        QVERIFY(!read_named_sizes(other));
    }

    void entries_that_cannot_be_read_are_left_out_or_brought_into_range()
    {
        const fv::test::TempDir folder;
        QSettings file(QString::fromStdString(folder.file("choices.conf")), QSettings::IniFormat);
        file.beginWriteArray(QStringLiteral("sizes"), 3);
        // The columns are name, kind, percentage and width. A drops out for its unknown kind and
        // the last row for its empty name. B stays, with its percentage of 250 brought to
        // largest_percentage and its width of 0 raised to 1. No row sets a height, and that alone
        // does not cost B its place.
        const char* rows[][4]{{"A", "circle", "10", "10"}, {"B", "percentage", "250", "0"}, {"", "fit", "9", "9"}};
        for (int i = 0; i < 3; ++i) {
            file.setArrayIndex(i);
            file.setValue(QStringLiteral("name"), rows[i][0]);
            file.setValue(QStringLiteral("kind"), rows[i][1]);
            file.setValue(QStringLiteral("percentage"), rows[i][2]);
            file.setValue(QStringLiteral("width"), rows[i][3]);
        }
        file.endArray();
        const std::vector<NamedSize> read = read_named_sizes(file).value();
        QCOMPARE(read.size(), std::size_t{1});
        QCOMPARE(read[0].geometry.percentage, largest_percentage);
        QCOMPARE(read[0].geometry.width, 1);
    }

    void the_dialog_edits_adds_and_removes_sizes()
    {
        SizesDialog dialog(window_texts(Language::english), ready_made_sizes(Language::english));
        auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("Sizes"));
        QVERIFY(table != nullptr);
        QCOMPARE(table->rowCount(), 5);

        // Removing the first size moves the others up; their kind boxes still serve their rows.
        table->setCurrentCell(0, 0);
        dialog.findChild<QPushButton*>(QStringLiteral("RemoveSize"))->click();
        QCOMPARE(table->rowCount(), 4);
        // Row 0 now holds what was row 1. Choosing percentage here must enable the percentage cell
        // and disable the width cell of this same row, not of the row the box was created in.
        static_cast<QComboBox*>(table->cellWidget(0, 1))->setCurrentIndex(0);  // percentage
        QVERIFY(table->cellWidget(0, 2)->isEnabled());
        QVERIFY(!table->cellWidget(0, 3)->isEnabled());
        static_cast<QSpinBox*>(table->cellWidget(0, 2))->setValue(25);

        dialog.findChild<QPushButton*>(QStringLiteral("AddSize"))->click();
        // The added size comes last, as row 4 after the four that are left. The spaces around its
        // name must be gone when sizes() returns it.
        table->item(4, 0)->setText(QStringLiteral(" Banner "));
        static_cast<QComboBox*>(table->cellWidget(4, 1))->setCurrentIndex(2);  // fill
        static_cast<QSpinBox*>(table->cellWidget(4, 3))->setValue(500);
        static_cast<QSpinBox*>(table->cellWidget(4, 4))->setValue(400);

        const std::vector<NamedSize> sizes = dialog.sizes();
        QCOMPARE(sizes.size(), std::size_t{5});
        QCOMPARE(sizes[0].geometry, (SizeGeometry{SizeKind::percent, 25, 1920, 1920}));  // its box kept for a change back
        QCOMPARE(QString::fromStdString(sizes[4].name), QStringLiteral("Banner"));
        // The 50 is not set anywhere above: it is the percentage an added row starts with, and
        // such a row also starts ticked.
        QCOMPARE(sizes[4].geometry, (SizeGeometry{SizeKind::fill, 50, 500, 400}));
        QVERIFY(sizes[4].ticked);
    }

    void names_that_cannot_go_into_file_names_are_refused_data()
    {
        QTest::addColumn<QStringList>("names");  // a leading "+" ticks the size
        QTest::addColumn<int>("problem");         // -1: none
        QTest::addColumn<int>("index");
        // The index is compared only where a refusal is expected, so the 0 beside a -1 is a mere
        // filler.
        QTest::newRow("plain names") << QStringList{"+Web", "+E-Mail", "Web"} << -1 << 0;
        QTest::newRow("empty") << QStringList{"Web", ""} << int(SizeNameProblem::empty) << 1;
        QTest::newRow("slash") << QStringList{"a/b"} << int(SizeNameProblem::not_plain) << 0;
        QTest::newRow("dot") << QStringList{"Web", "."} << int(SizeNameProblem::not_plain) << 1;
        // The form of a name is checked even where the size is not ticked. Equal names count only
        // when both are ticked, and then the later one is reported: index 2 for +Web, E-Mail,
        // +Web.
        QTest::newRow("dot dot, not ticked") << QStringList{".."} << int(SizeNameProblem::not_plain) << 0;
        QTest::newRow("twice ticked") << QStringList{"+Web", "E-Mail", "+Web"} << int(SizeNameProblem::twice) << 2;
        QTest::newRow("twice, one ticked") << QStringList{"+Web", "Web"} << -1 << 0;
        QTest::newRow("differing in case") << QStringList{"+Web", "+web"} << -1 << 0;
    }
    void names_that_cannot_go_into_file_names_are_refused()
    {
        QFETCH(QStringList, names);
        QFETCH(int, problem);
        QFETCH(int, index);
        std::vector<NamedSize> sizes;
        for (const QString& name : names) {
            const bool ticked = name.startsWith(QLatin1Char('+'));
            sizes.push_back({(ticked ? name.mid(1) : name).toStdString(), {}, ticked});
        }
        const std::optional<RefusedSizeName> refused = refused_size_name(sizes);
        // A mismatch here ends the slot, so the block below runs only when a refusal was both
        // expected and given.
        QCOMPARE(refused.has_value(), problem >= 0);
        if (refused) {
            QCOMPARE(int(refused->problem), problem);
            QCOMPARE(refused->index, std::size_t(index));
        }
    }

    void ok_is_refused_with_the_reason_until_the_name_is_mended_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("reason");
        QTest::newRow("de") << false
                            << QStringLiteral("Zwei angekreuzte Größen heißen „Web“: die Namen werden Teil der "
                                              "Dateinamen und müssen sich unterscheiden.");
        QTest::newRow("en") << true
                            << QStringLiteral("Two ticked sizes are named \"Web\": the names become part of the file "
                                              "names and must differ.");
    }
    void ok_is_refused_with_the_reason_until_the_name_is_mended()
    {
        QFETCH(bool, english);
        QFETCH(QString, reason);
        std::vector<NamedSize> sizes = ready_made_sizes(english ? Language::english : Language::german);
        sizes[1].ticked = true;
        sizes[2].ticked = true;
        // The size at index 1 is already named Web in both languages, so this makes a second
        // ticked Web.
        sizes[2].name = "Web";
        SizesDialog dialog(window_texts(english ? Language::english : Language::german), sizes);
        auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("Sizes"));
        auto* refusal = dialog.findChild<QLabel*>(QStringLiteral("Refusal"));
        QVERIFY(table && refusal);
        // The dialog is never opened, so isVisible would be false throughout; isVisibleTo tells
        // whether the label would show along with the dialog.
        QVERIFY(!refusal->isVisibleTo(&dialog));
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(refusal->isVisibleTo(&dialog));
        QCOMPARE(refusal->text(), reason);
        QCOMPARE(table->currentRow(), 2);  // the later of the two, to be renamed

        table->item(2, 0)->setText(QStringLiteral("/"));
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        const QString not_plain = english ? QStringLiteral("The name \"/\" cannot be part of a file name")
                                          : QStringLiteral("Der Name „/“ kann nicht Teil eines Dateinamens sein");
        // Only the start of the text is compared, so the wording after it can change without
        // breaking this test.
        QVERIFY2(refusal->text().startsWith(not_plain), qPrintable(refusal->text()));

        // A space within a name is allowed. With the clash gone too, the same dialog now accepts,
        // and both sizes are still ticked.
        table->item(2, 0)->setText(QStringLiteral("Full HD"));
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(ticked_sizes(dialog.sizes()).size(), std::size_t{2});
    }
};

}  // namespace fv::ui::test

// Widgets need a QApplication, which QTEST_MAIN sets up before it runs the slots.
QTEST_MAIN(fv::ui::test::SizesDialogTest)
#include "sizes_dialog_test.moc"
