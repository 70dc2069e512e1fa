// The window's controls keep clear of each other and of the window's edge in
// both languages, whatever fonts the system has: the test runs once with the
// installed fonts and once with a font set of DejaVu alone, whose letters are
// wider than those of the fonts the window was laid out for.
#include "recording_dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QtTest>

#include <vector>

namespace fv::ui::test {

class WindowFontsTest : public QObject {
    Q_OBJECT

private:
    struct Shown {
        QString name;
        QRect place;  // in the window's coordinates
    };

    // Every control the user sees, the parts of compound controls left out.
    static std::vector<Shown> visible_controls(TForm1& window)
    {
        std::vector<Shown> shown;
        QWidget* panel = control(window, "Panel1");
        QWidget* client = panel->parentWidget();
        for (QWidget* widget : client->findChildren<QWidget*>()) {
            const QWidget* parent = widget->parentWidget();
            if (widget == panel || (parent != panel && parent != client) ||
                !widget->isVisibleTo(&window))
                continue;
            shown.push_back({widget->objectName(), QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size())});
        }
        return shown;
    }

    static QString describe(const QRect& place)
    {
        return QStringLiteral(" (%1,%2 %3×%4)").arg(place.x()).arg(place.y()).arg(place.width()).arg(place.height());
    }

private slots:
    // A screen smaller than the window's design (a laptop at scale factor 2)
    // keeps its title, menus and buttons on the screen; the controls scroll.
    void the_window_stays_on_the_screen()
    {
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(), dialogs);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect area = window.screen()->availableGeometry();
        QVERIFY2(area.contains(window.geometry()),
                 qPrintable(describe(window.geometry()) + QStringLiteral(" on") + describe(area)));
        auto* scroll = window.findChild<QScrollArea*>(QStringLiteral("Scroll"));
        QVERIFY(scroll);
        scroll->ensureWidgetVisible(control(window, "Button3"));
        const QWidget* start = control(window, "Button3");
        QVERIFY(scroll->viewport()->rect().contains(QRect(start->mapTo(scroll->viewport(), QPoint(0, 0)), start->size())));
    }

    void no_controls_overlap_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<bool>("fixed_size");
        QTest::addColumn<bool>("sizes_list");
        QTest::newRow("de") << false << false << false;
        QTest::newRow("de, fixed size") << false << true << false;
        QTest::newRow("de, sizes from the list") << false << true << true;
        QTest::newRow("en") << true << false << false;
        QTest::newRow("en, fixed size") << true << true << false;
        QTest::newRow("en, sizes from the list") << true << false << true;
    }
    void no_controls_overlap()
    {
        QFETCH(bool, english);
        QFETCH(bool, fixed_size);
        QFETCH(bool, sizes_list);
        RecordingDialogs dialogs;
        TForm1 window(test_start_up(english ? 1033 : 1031), dialogs);
        // The German captions are the wider; from German to English the
        // controls must also come back together.
        if (english) {
            window.InDeutsch();
            window.InEnglish();
        }
        control<QCheckBox>(window, "CheckBox7")->setChecked(fixed_size);
        if (sizes_list) {
            std::vector<NamedSize> every = window.named_sizes();
            for (NamedSize& size : every)
                size.ticked = true;
            dialogs.next_sizes = every;
            window.findChild<QAction*>(QStringLiteral("Sizes1"))->trigger();
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The font set in use is the one the test asks for.
        const QByteArray family = qgetenv("FV_TEST_FONT_FAMILY");
        if (!family.isEmpty()) {
            for (const char* name : {"Label1", "CheckBox1"}) {
                const QString used = QFontInfo(control(window, name)->font()).family();
                QVERIFY2(used.startsWith(QString::fromLatin1(family)), qPrintable(used));
            }
        }

        const std::vector<Shown> shown = visible_controls(window);
        QVERIFY(shown.size() >= 20);
        // Inside the panel's scrolled client, wherever the screen cuts the window.
        const QWidget* client = control(window, "Panel1")->parentWidget();
        const QRect inside(client->mapTo(&window, QPoint(0, 0)), client->size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            QVERIFY2(inside.contains(shown[i].place), qPrintable(shown[i].name + describe(shown[i].place)));
            for (std::size_t j = i + 1; j < shown.size(); ++j)
                QVERIFY2(!shown[i].place.intersects(shown[j].place),
                         qPrintable(shown[i].name + describe(shown[i].place) + QStringLiteral(" and ") +
                                    shown[j].name + describe(shown[j].place)));
        }
    }
};

}  // namespace fv::ui::test

QTEST_MAIN(fv::ui::test::WindowFontsTest)
#include "window_fonts_test.moc"
