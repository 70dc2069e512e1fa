// The list of named sizes: what a first start offers, how sizes are written
// for the command line, how the list is kept, and editing it in its dialog.
#include "support/temp_dir.h"
#include "ui/named_sizes.h"
#include "ui/sizes_dialog.h"

#include <QComboBox>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest>

namespace fv::ui::test {

class SizesDialogTest : public QObject {
    Q_OBJECT

private slots:
    void a_first_start_offers_ready_made_sizes_in_its_language()
    {
        const std::vector<NamedSize> german = ready_made_sizes(Language::german);
        const std::vector<NamedSize> english = ready_made_sizes(Language::english);
        QCOMPARE(german.size(), english.size());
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
        kept.push_back({"Thumb ä", {SizeKind::percent, 12, 1920, 1920}, true});
        {
            QSettings file(path, QSettings::IniFormat);
            write_named_sizes(file, kept);
        }
        QSettings file(path, QSettings::IniFormat);
        QCOMPARE(read_named_sizes(file, Language::german), kept);
        QCOMPARE(ticked_sizes(kept).size(), std::size_t{2});

        // Emptied by the user, the list stays empty rather than coming back ready-made.
        write_named_sizes(file, {});
        QVERIFY(read_named_sizes(file, Language::german).empty());
    }

    void entries_that_cannot_be_read_are_left_out_or_brought_into_range()
    {
        const fv::test::TempDir folder;
        QSettings file(QString::fromStdString(folder.file("choices.conf")), QSettings::IniFormat);
        file.beginWriteArray(QStringLiteral("sizes"), 3);
        const char* rows[][4]{{"A", "circle", "10", "10"}, {"B", "percentage", "250", "0"}, {"", "fit", "9", "9"}};
        for (int i = 0; i < 3; ++i) {
            file.setArrayIndex(i);
            file.setValue(QStringLiteral("name"), rows[i][0]);
            file.setValue(QStringLiteral("kind"), rows[i][1]);
            file.setValue(QStringLiteral("percentage"), rows[i][2]);
            file.setValue(QStringLiteral("width"), rows[i][3]);
        }
        file.endArray();
        const std::vector<NamedSize> read = read_named_sizes(file, Language::english);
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
        static_cast<QComboBox*>(table->cellWidget(0, 1))->setCurrentIndex(0);  // percentage
        QVERIFY(table->cellWidget(0, 2)->isEnabled());
        QVERIFY(!table->cellWidget(0, 3)->isEnabled());
        static_cast<QSpinBox*>(table->cellWidget(0, 2))->setValue(25);

        dialog.findChild<QPushButton*>(QStringLiteral("AddSize"))->click();
        table->item(4, 0)->setText(QString());
        static_cast<QComboBox*>(table->cellWidget(4, 1))->setCurrentIndex(2);  // fill
        static_cast<QSpinBox*>(table->cellWidget(4, 3))->setValue(500);
        static_cast<QSpinBox*>(table->cellWidget(4, 4))->setValue(400);

        const std::vector<NamedSize> sizes = dialog.sizes();
        QCOMPARE(sizes.size(), std::size_t{5});
        QCOMPARE(sizes[0].geometry, (SizeGeometry{SizeKind::percent, 25, 1920, 1920}));  // its box kept for a change back
        QCOMPARE(QString::fromStdString(sizes[4].name), QStringLiteral("500x400^"));  // a size needs a name
        QVERIFY(sizes[4].ticked);
    }
};

}  // namespace fv::ui::test

QTEST_MAIN(fv::ui::test::SizesDialogTest)
#include "sizes_dialog_test.moc"
