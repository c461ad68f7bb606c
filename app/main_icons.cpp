// Pictures of 16 x 16 pixels for the tool bar. Each search field gets a
// picture of what it holds (a person, a house, a telephone, ...) in colours
// of its own, so that the ten buttons differ at a glance.
#include "app/main_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace mainwindow {

namespace {

// Each picture is painted antialiased on a 16 x 16 pixmap filled transparent first, because a new
// QPixmap holds undefined pixels. The painter is ended before the pixmap goes into the QIcon, so
// every stroke is finished in it.
QIcon drawn(const std::function<void(QPainter&)>& draw)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    p.end();
    return QIcon(pm);
}

// The shared outline colour. Most pictures draw their 1-pixel outlines at x.5 coordinates, so each
// line sits on a pixel centre and covers one pixel column instead of blurring over two.
const QColor kOutline(0x30, 0x30, 0x30);

// Head and shoulders.
void person(QPainter& p, QColor body, QColor face)
{
    // The body runs from y 9.5 to 15.5, down to the last pixel row. The 7-pixel head spans x 4.5
    // to 11.5, centred on x 8 like the body.
    p.setPen(QPen(kOutline, 1));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(2.5, 9.5, 11, 6), 3, 3);
    p.setBrush(face);
    p.drawEllipse(QRectF(4.5, 1.5, 7, 7));
}

void name(QPainter& p) { person(p, QColor(0x20, 0x50, 0xC0), QColor(0xF0, 0xC8, 0xA0)); }

// A person with a name tag.
void firstName(QPainter& p)
{
    // The figure is narrower and moved left so the tag at x 8.5 to 15.5 fits beside it. The line
    // across the tag stands for the written name.
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(0x20, 0xA0, 0x40));
    p.drawRoundedRect(QRectF(0.5, 9.5, 9, 6), 3, 3);
    p.setBrush(QColor(0xF0, 0xC8, 0xA0));
    p.drawEllipse(QRectF(1.5, 2.5, 6, 6));
    p.setBrush(QColor(0xFF, 0xE0, 0x40));
    p.drawRect(QRectF(8.5, 4.5, 7, 5));
    p.setPen(QPen(kOutline, 1));
    p.drawLine(QPointF(10, 7), QPointF(14, 7));
}

// A house with a red roof.
void town(QPainter& p)
{
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(0xF4, 0xE8, 0xC8));
    p.drawRect(QRectF(3.5, 7.5, 9, 8));
    // The roof triangle is drawn after the wall, so its base at y 8.5 covers the wall's top edge
    // at y 7.5.
    QPainterPath roof;
    roof.moveTo(0.5, 8.5);
    roof.lineTo(8, 1);
    roof.lineTo(15.5, 8.5);
    roof.closeSubpath();
    p.setBrush(QColor(0xD0, 0x20, 0x20));
    p.drawPath(roof);
    p.setBrush(QColor(0x80, 0x50, 0x20));
    p.drawRect(QRectF(6.5, 10.5, 3, 5));
}

// A desk telephone: handset over a body with a dial.
void phone(QPainter& p, QColor body)
{
    p.setPen(QPen(kOutline, 1));
    p.setBrush(body);
    // The handset is one closed path: an outer curve from (1, 3.5) to (15, 3.5), then an inner
    // curve back. Together they make a curved band with a leg at each end.
    QPainterPath handset;
    handset.moveTo(1, 6);
    handset.lineTo(1, 3.5);
    handset.quadTo(8, 0, 15, 3.5);
    handset.lineTo(15, 6);
    handset.lineTo(11.5, 6);
    handset.lineTo(11.5, 4.5);
    handset.quadTo(8, 3.5, 4.5, 4.5);
    handset.lineTo(4.5, 6);
    handset.closeSubpath();
    p.drawPath(handset);
    QPainterPath base;
    base.moveTo(4, 7.5);
    base.lineTo(12, 7.5);
    base.lineTo(14.5, 15.5);
    base.lineTo(1.5, 15.5);
    base.closeSubpath();
    p.drawPath(base);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(8, 11.5), 2.5, 2.5);
}

void telephone(QPainter& p) { phone(p, QColor(0x20, 0x20, 0x20)); }

// A mobile phone: tall, with a lit screen and keys.
void mobile(QPainter& p)
{
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(0x50, 0x50, 0x60));
    p.drawRoundedRect(QRectF(4.5, 0.5, 7, 15), 1.5, 1.5);
    p.setBrush(QColor(0x80, 0xE0, 0xFF));
    p.drawRect(QRectF(5.5, 2.5, 5, 5));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The 2 x 2 keys start at x 6 and 8.5 and at y 9.5 and 12, each 1.5 pixels wide. The 2.5 step
    // leaves a 1-pixel gap between them.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) p.drawRect(QRectF(6 + 2.5 * c, 9.5 + 2.5 * r, 1.5, 1.5));
}

// A fax machine with a written sheet coming out of it.
void fax(QPainter& p)
{
    p.setPen(QPen(kOutline, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 0.5, 8, 8));
    p.drawLine(QPointF(6, 3), QPointF(11, 3));
    p.drawLine(QPointF(6, 5), QPointF(11, 5));
    p.setBrush(QColor(0xA0, 0xA0, 0xA8));
    p.drawRect(QRectF(0.5, 7.5, 15, 8));
    p.setBrush(QColor(0x20, 0x20, 0x20));
    p.drawRect(QRectF(3.5, 9.5, 9, 1));
    p.setBrush(QColor(0x40, 0xC0, 0x40));
    p.drawRect(QRectF(11.5, 12.5, 2, 1.5));
}

// A briefcase: the business telephone.
void business(QPainter& p)
{
    p.setPen(QPen(kOutline, 1));
    p.setBrush(Qt::NoBrush);
    // The handle is drawn without a brush so only its outline shows above the case. The case then
    // covers the handle's lower part.
    p.drawRoundedRect(QRectF(5.5, 1.5, 5, 4), 1, 1);
    p.setBrush(QColor(0x90, 0x58, 0x20));
    p.drawRoundedRect(QRectF(0.5, 4.5, 15, 11), 1.5, 1.5);
    p.drawLine(QPointF(0.5, 9.5), QPointF(15.5, 9.5));
    p.setBrush(QColor(0xE0, 0xC0, 0x40));
    p.drawRect(QRectF(6.5, 8.5, 3, 2.5));
}

// A letter envelope.
void mail(QPainter& p)
{
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(0xFF, 0xF8, 0xE0));
    p.drawRect(QRectF(0.5, 3.5, 15, 10));
    // Both flap lines meet at (8, 9.5). The stamp is filled with no pen so its edge stays soft.
    p.drawLine(QPointF(0.5, 3.5), QPointF(8, 9.5));
    p.drawLine(QPointF(15.5, 3.5), QPointF(8, 9.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xD0, 0x20, 0x20));
    p.drawRect(QRectF(12, 5, 2.5, 2.5));
}

// A note with a plus: something added to the name.
void addition(QPainter& p)
{
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(0xFF, 0xF0, 0x80));
    p.drawRect(QRectF(0.5, 0.5, 11, 13));
    p.drawLine(QPointF(2.5, 4), QPointF(9.5, 4));
    p.drawLine(QPointF(2.5, 7), QPointF(7.5, 7));
    p.setBrush(QColor(0x20, 0xA0, 0x20));
    QPainterPath plus;
    plus.addRect(QRectF(11, 7, 2, 8));
    plus.addRect(QRectF(8, 10, 8, 2));
    p.setPen(Qt::NoPen);
    // A QPainterPath fills with the odd-even rule by default, so the square where the two bars
    // overlap would stay empty. simplified() merges them into one outline and fills the centre.
    p.drawPath(plus.simplified());
}

// A globe with meridians and land.
void country(QPainter& p)
{
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(0x30, 0x80, 0xE0));
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x30, 0xB0, 0x40));
    p.drawEllipse(QRectF(3, 3, 5, 4));
    p.drawEllipse(QRectF(8, 8, 5, 5));
    // The meridian and equator are drawn with no brush, so the land already painted stays visible
    // under the light lines.
    p.setPen(QPen(QColor(0xE0, 0xF0, 0xFF), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(4.5, 0.5, 7, 15));
    p.drawLine(QPointF(0.5, 8), QPointF(15.5, 8));
}

} // namespace

QIcon exitIcon()
{
    return drawn([](QPainter& p) {
        p.setPen(QPen(QColor(0x60, 0x40, 0x20), 1));
        p.setBrush(QColor(0xC0, 0x80, 0x40));
        p.drawRect(QRectF(1.5, 1.5, 8, 13));
        p.setBrush(QColor(0xFF, 0xE0, 0x60));
        p.drawEllipse(QPointF(7.5, 8.5), 1, 1);
        p.setPen(QPen(QColor(0xC0, 0x00, 0x00), 2));
        // A 2-pixel arrow points out of the door. Its two head strokes meet the shaft at the tip
        // (15, 8).
        p.drawLine(QPointF(9, 8), QPointF(15, 8));
        p.drawLine(QPointF(12.5, 5), QPointF(15, 8));
        p.drawLine(QPointF(12.5, 11), QPointF(15, 8));
    });
}

QIcon searchFieldIcon(int row)
{
    using Draw = void (*)(QPainter&);
    // The pictures follow the order of kSearchFields; for example, row 6 (TELDIENST) gets the
    // briefcase.
    static constexpr Draw kPictures[10] = {name, firstName, town, telephone, mobile,
                                           fax,  business,  mail, addition,  country};
    // A row outside 0 to 9 gets the name picture instead of reading past the array.
    return drawn(row >= 0 && row < 10 ? kPictures[row] : name);
}

} // namespace mainwindow
