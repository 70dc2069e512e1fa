/*
 * Builds a dialog of fixed size whose picture and labels sit on one panel, placed by the design's
 * numbers through DesignScale. The constructor does all the layout and fills in the version line,
 * but the title label stays empty until set_title is called. The title is kept in that label
 * alone, and title reads it back from there. A click on the picture runs a callback into
 * Image1Click, which opens the web page.
 */
#include "ui/about_box.h"

#include "ui/design_scale.h"

#include <QDesktopServices>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>

#include <functional>

namespace fv::ui {

namespace {

// The picture: a label that reports a click.
class ClickablePicture final : public QLabel {
public:
    ClickablePicture(QWidget* parent, std::function<void()> on_click) : QLabel(parent), on_click_(std::move(on_click))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Only a left button released over the picture counts, so a press can be taken back by
        // dragging off it before letting go. Both the position and rect() are in the label's own
        // coordinates.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            on_click_();
    }

private:
    std::function<void()> on_click_;
};

QLabel* add_label(QWidget* parent, const char* name, const QFont& font)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(font);
    return label;
}

}  // namespace

TForm2::TForm2(const DesignScale& scale, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("KORVAL Computersoftware"));
    // CustomizeWindowHint switches off the default title bar hints, so just the title and the
    // close button are asked for.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(scale.font(QString::fromLatin1(ms_sans_serif), 16));
    setFixedSize(scale(449), scale(320));

    auto* Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // This must follow setFixedSize, since rect() already has to be the scaled size. The dialog
    // cannot be resized, so setting it once is enough.
    Panel1->setGeometry(rect());
    // Without this the frame would not paint the Window colour set below.
    Panel1->setAutoFillBackground(true);
    QPalette panel_colours = Panel1->palette();
    const QColor background = panel_colours.color(QPalette::HighlightedText);
    panel_colours.setColor(QPalette::Window, background);
    // The scheme's text colour may be as light as the panel (white on white
    // under a dark scheme); the title takes whichever of black and white shows.
    panel_colours.setColor(QPalette::WindowText, background.lightnessF() > 0.5 ? Qt::black : Qt::white);
    Panel1->setPalette(panel_colours);

    // The picture is a child of the panel and so of this dialog, which means the captured pointer
    // outlives the callback.
    Image1 = new ClickablePicture(Panel1, [this] { Image1Click(); });
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setToolTip(QString::fromLatin1(web_address));
    const QSize picture_size(scale(264), scale(170));
    Image1->setPixmap(QPixmap(QStringLiteral(":/artwork/about.png"))
                          .scaled(picture_size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Centred across the dialog; at a scale factor of 1 the left edge is 224 - 132 = 92.
    Image1->setGeometry(width() / 2 - scale(265) / 2, scale(8), scale(265), scale(169));

    Label2 = add_label(Panel1, "Label2", scale.font(QString::fromLatin1(times_new_roman), 40));
    scale.place(*Label2, 72, 192, 275, 46);
    Label2->setAlignment(Qt::AlignCenter);
    Label1 = add_label(Panel1, "Label1", scale.font(QString::fromLatin1(times_new_roman), 23));
    scale.place(*Label1, 32, 256, 390, 26);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setText(QStringLiteral("Version " FV_VERSION " · KORVAL Computersoftware"));

    // Placed once: reopening shows the box where it was.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect screen_rect = screen->geometry();
        move(screen_rect.width() / 2 - width() / 2, screen_rect.height() / 2 - height() / 2);
    }
}

void TForm2::set_title(const QString& title) { Label2->setText(title); }

QString TForm2::title() const { return Label2->text(); }

void TForm2::Image1Click()
{
    // Without a browser nothing happens, and nothing is reported.
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(web_address)));
}

}  // namespace fv::ui
