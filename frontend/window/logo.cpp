#include "window/logo.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace pmsbench {

namespace {

const QColor Night(0x1d, 0x35, 0x57);
const QColor Sea(0x2a, 0x6f, 0x97);
const QColor Brass(0xe9, 0xb9, 0x4a);

// A hotel reception bell on a counter, filling the square `box`.
void drawBell(QPainter &painter, const QRectF &box)
{
    const qreal s = box.width();
    const QPointF o = box.topLeft();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Brass);
    // The dome, the knob on top and the base it stands on.
    QPainterPath dome;
    dome.moveTo(o + QPointF(0.14 * s, 0.72 * s));
    dome.cubicTo(o + QPointF(0.14 * s, 0.30 * s), o + QPointF(0.86 * s, 0.30 * s), o + QPointF(0.86 * s, 0.72 * s));
    dome.closeSubpath();
    painter.drawPath(dome);
    painter.drawEllipse(QRectF(o + QPointF(0.44 * s, 0.22 * s), QSizeF(0.12 * s, 0.12 * s)));
    painter.drawRoundedRect(QRectF(o + QPointF(0.06 * s, 0.74 * s), QSizeF(0.88 * s, 0.10 * s)), 0.03 * s, 0.03 * s);
    // A highlight that makes the dome read as metal.
    painter.setBrush(QColor(255, 255, 255, 90));
    painter.drawEllipse(QRectF(o + QPointF(0.30 * s, 0.44 * s), QSizeF(0.12 * s, 0.18 * s)));
}

} // namespace

QPixmap logoPixmap()
{
    QPixmap pixmap(258, 91);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, pixmap.height());
    sky.setColorAt(0, Sea);
    sky.setColorAt(1, Night);
    painter.setPen(Qt::NoPen);
    painter.setBrush(sky);
    painter.drawRoundedRect(QRectF(0.5, 0.5, 257, 90), 10, 10);

    drawBell(painter, QRectF(10, 8, 74, 74));

    QFont name(QStringLiteral("DejaVu Sans"));
    name.setPixelSize(30);
    name.setBold(true);
    painter.setFont(name);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(92, 12, 160, 38), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Corvane"));

    QFont tagline(QStringLiteral("DejaVu Sans"));
    tagline.setPixelSize(13);
    painter.setFont(tagline);
    painter.setPen(Brass);
    painter.drawText(QRectF(94, 52, 160, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("PMS Simulator"));
    return pixmap;
}

QIcon windowIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Night);
        painter.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
        drawBell(painter, QRectF(0, 0, size, size));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace pmsbench
