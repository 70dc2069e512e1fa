// Draws the program icon and the about box picture. The PNGs it writes are
// kept in the repository; run it again only to change the drawing:
//   ninja -C build/dev fv_draw_artwork && build/dev/src/ui/fv_draw_artwork src/ui/artwork
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>

namespace {

// A small landscape photograph: sky, sun and two hills, inside a white border.
void draw_photo(QPainter& painter, const QRectF& frame)
{
    // Measures come from the frame, so the same drawing serves large and small photos. A frame 170
    // wide gets a border of 10.2.
    const qreal border = frame.width() * 0.06;
    painter.setPen(Qt::NoPen);
    // The shadow, translucent black moved right and down by 3 percent of the width. It is drawn
    // first so that the white card covers all but its offset edges.
    painter.setBrush(QColor(0, 0, 0, 60));
    painter.drawRoundedRect(frame.translated(frame.width() * 0.03, frame.width() * 0.03), border, border);
    painter.setBrush(QColor(250, 250, 246));
    painter.drawRoundedRect(frame, border, border);

    const QRectF picture = frame.adjusted(border, border, -border, -border);
    painter.save();
    // The clip keeps sky and hills off the white border. It lies between save and restore because
    // the caller draws more with the same painter, which would otherwise stay clipped to this
    // picture.
    painter.setClipRect(picture);
    // The gradient is given in the painter's coordinates, not relative to the shape, so it has to
    // run between this picture's own corners.
    QLinearGradient sky(picture.topLeft(), picture.bottomLeft());
    sky.setColorAt(0, QColor(64, 140, 220));
    sky.setColorAt(1, QColor(180, 220, 250));
    painter.fillRect(picture, sky);

    const qreal sun_radius = picture.height() * 0.14;
    const QPointF sun_centre(picture.left() + picture.width() * 0.74, picture.top() + picture.height() * 0.28);
    QRadialGradient sun(sun_centre, sun_radius);
    sun.setColorAt(0, QColor(255, 244, 160));
    sun.setColorAt(1, QColor(255, 196, 60));
    painter.setBrush(sun);
    painter.drawEllipse(sun_centre, sun_radius, sun_radius);

    // Drawn back to front: sky, sun, far hill, near hill. The middle point of quadTo only pulls
    // the curve and is not on it: with heights of 0.62, 0.30 and 0.66 the crest lies about 47
    // percent down the picture.
    QPainterPath far_hill;
    far_hill.moveTo(picture.left(), picture.bottom());
    far_hill.lineTo(picture.left(), picture.top() + picture.height() * 0.62);
    far_hill.quadTo(picture.left() + picture.width() * 0.30, picture.top() + picture.height() * 0.30,
                    picture.left() + picture.width() * 0.62, picture.top() + picture.height() * 0.66);
    far_hill.lineTo(picture.right(), picture.top() + picture.height() * 0.58);
    far_hill.lineTo(picture.right(), picture.bottom());
    painter.setBrush(QColor(70, 140, 90));
    painter.drawPath(far_hill);

    // Its crest is about 69 percent down, so the far hill shows above it. The fill closes the
    // outline along the bottom edge.
    QPainterPath near_hill;
    near_hill.moveTo(picture.left(), picture.bottom());
    near_hill.lineTo(picture.left(), picture.top() + picture.height() * 0.85);
    near_hill.quadTo(picture.left() + picture.width() * 0.55, picture.top() + picture.height() * 0.55,
                     picture.right(), picture.top() + picture.height() * 0.80);
    near_hill.lineTo(picture.right(), picture.bottom());
    painter.setBrush(QColor(40, 110, 60));
    painter.drawPath(near_hill);
    painter.restore();
}

// An arrow from the big photograph's corner towards the small one.
void draw_arrow(QPainter& painter, QPointF from, QPointF to, qreal width)
{
    painter.setPen(QPen(QColor(230, 90, 30), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(from, to);
    // A vector from the tip back along the shaft, 2.6 pen widths long: 31.2 for a width of 12. The
    // two points must differ, as their distance is the divisor.
    const QPointF back = (from - to) / std::hypot(from.x() - to.x(), from.y() - to.y()) * width * 2.6;
    // The same vector turned by a right angle and shortened to 0.7, so each stroke of the head
    // stands about 35 degrees off the shaft.
    const QPointF side(-back.y() * 0.7, back.x() * 0.7);
    painter.drawLine(to, to + back + side);
    painter.drawLine(to, to + back - side);
}

QImage draw_icon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the drawing does not cover the whole square.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The coordinates below are for a 256 pixel square. At size 48 the factor is 0.1875, which
    // makes the large photo about 32 pixels wide.
    painter.scale(size / 256.0, size / 256.0);
    draw_photo(painter, QRectF(12, 20, 170, 136));
    draw_photo(painter, QRectF(150, 150, 92, 74));
    // Drawn last so that it lies over both photos.
    draw_arrow(painter, QPointF(120, 112), QPointF(160, 150), 12);
    return image;
}

QImage draw_about_picture()
{
    // The size matches the design size the about box scales this picture to. There is no alpha
    // channel and no initial fill; the backdrop covers every pixel.
    QImage image(264, 170, QImage::Format_RGB888);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient backdrop(0, 0, 0, 170);
    backdrop.setColorAt(0, QColor(244, 240, 228));
    backdrop.setColorAt(1, QColor(214, 206, 186));
    painter.fillRect(image.rect(), backdrop);
    draw_photo(painter, QRectF(14, 14, 150, 118));
    draw_photo(painter, QRectF(176, 74, 72, 57));
    draw_arrow(painter, QPointF(150, 92), QPointF(184, 104), 7);
    QFont font(QStringLiteral("Liberation Serif"));
    font.setPixelSize(19);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(90, 60, 40));
    // The text band starts at 138, just below the large photo, whose shadow ends at 14 + 118 + 4.5
    // = 136.5.
    painter.drawText(QRectF(0, 138, 264, 28), Qt::AlignCenter, QStringLiteral("KORVAL"));
    return image;
}

}  // namespace

int main(int argc, char** argv)
{
    // Text drawing with QFont needs the application object, so it has to exist before the about
    // picture is drawn.
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: fv_draw_artwork FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // The smaller icons are drawn at their own size rather than scaled down,
    // so their edges stay sharp.
    bool written = draw_icon(256).save(folder + QStringLiteral("/icon.png")) &&
                   draw_about_picture().save(folder + QStringLiteral("/about.png"));
    // After the first failure nothing more is drawn or saved, though files already written stay.
    // The exit code is then 1, while a wrong call gives 2.
    for (const int size : {48, 128})
        written = written && draw_icon(size).save(folder + QStringLiteral("/icon-%1.png").arg(size));
    return written ? 0 : 1;
}
