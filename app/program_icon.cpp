#include "app/program_icon.h"

#include <QPainter>

namespace app {

QPixmap programIcon()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    const QColor navy(0x00, 0x00, 0x80), teal(0x00, 0x80, 0x80), silver(0xC0, 0xC0, 0xC0);
    // The box, seen from the front, with the cards standing in it.
    p.setPen(Qt::black);
    p.setBrush(silver);
    p.drawRect(6, 4, 20, 8);
    p.setBrush(Qt::white);
    p.drawRect(8, 2, 16, 10);
    p.drawLine(10, 5, 21, 5);
    p.drawLine(10, 8, 19, 8);
    p.setBrush(navy);
    p.drawRect(2, 12, 28, 17);
    p.setBrush(Qt::yellow);
    p.drawRect(13, 17, 6, 4);
    // The receiver across the front.
    p.setPen(QPen(teal, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(6, 25, 26, 25);
    p.setPen(QPen(Qt::white, 1));
    p.drawLine(7, 25, 25, 25);
    return pm;
}

} // namespace app
