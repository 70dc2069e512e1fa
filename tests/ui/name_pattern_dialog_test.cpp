// The result names' dialog: what it shows of a pattern, what it refuses, and
// what it gives back.
#include "ui/name_pattern_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QtTest>

namespace fv::ui::test {

// Drives the dialog without ever showing it: text goes into the field found by its object name,
// and the label or the pattern read back is compared. The first test is table-driven: Qt Test
// calls the slot ending in _data, then runs the slot of the same name once per row, with a fresh
// dialog each time. The other takes one dialog through a refusal, a mended pattern and an emptied
// field, so its steps build on each other and must stay in order.
class NamePatternDialogTest : public QObject {
    Q_OBJECT

private slots:
    void the_example_follows_the_pattern_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("example");
        // An empty pattern stands for the default names, which depend on the number of sizes, so
        // the example shows both cases: IMG_1234.jpg, and IMG_1234-Web.jpg where there are
        // several.
        QTest::newRow("default, de") << false << QString() << QStringLiteral("Beispiel: IMG_1234.jpg, mit mehreren Größen IMG_1234-Web.jpg");
        QTest::newRow("default, en") << true << QString() << QStringLiteral("Example: IMG_1234.jpg, with several sizes IMG_1234-Web.jpg");
        QTest::newRow("every field") << true << QStringLiteral("{size}_{name}_{width}x{height}.{ext}")
                                     << QStringLiteral("Example: Web_IMG_1234_1920x1280.jpg");
        QTest::newRow("spaces at the ends") << true << QStringLiteral("  klein-{name} ")
                                            << QStringLiteral("Example: klein-IMG_1234.jpg");
        // For a refused pattern the reason takes the example's place, in the same label.
        QTest::newRow("leaves the folder") << false << QStringLiteral("../{name}")
                                           << QStringLiteral("Das Namensmuster \"../{name}\" würde Ergebnisse außerhalb "
                                                             "ihres Ordners ablegen");
        QTest::newRow("unknown field") << true << QStringLiteral("{name}-{px}")
                                       << QStringLiteral("The name pattern \"{name}-{px}\" has an unknown field "
                                                         "\"{px}\"; it knows {name}, {ext}, {width}, {height} and "
                                                         "{size}");
    }
    void the_example_follows_the_pattern()
    {
        QFETCH(bool, english);
        QFETCH(QString, pattern);
        QFETCH(QString, example);
        const Language language = english ? Language::english : Language::german;
        NamePatternDialog dialog(window_texts(language), language, {});
        // No event loop runs here, so the label must be up to date as soon as setText returns.
        dialog.findChild<QLineEdit*>(QStringLiteral("NamePattern"))->setText(pattern);
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("Example"))->text(), example);
    }

    void a_refused_pattern_keeps_the_dialog_open_until_mended()
    {
        NamePatternDialog dialog(window_texts(Language::english), Language::english, "{name}_{width}px");
        auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("NamePattern"));
        QCOMPARE(field->text(), QStringLiteral("{name}_{width}px"));
        field->setText(QStringLiteral("a/{name}"));
        dialog.accept();
        // Rejected is also what a new QDialog reports, so this shows that accept() did not go
        // through.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(field->text(), QStringLiteral("a/{name}"));

        // The outer spaces are there on purpose: pattern() must give back {name}-klein without
        // them.
        field->setText(QStringLiteral(" {name}-klein "));
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.pattern(), std::string("{name}-klein"));

        // Emptied, it gives the default names back.
        field->clear();
        dialog.accept();
        QCOMPARE(dialog.pattern(), std::string());
    }
};

}  // namespace fv::ui::test

QTEST_MAIN(fv::ui::test::NamePatternDialogTest)
#include "name_pattern_dialog_test.moc"
