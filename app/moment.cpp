#include "app/moment.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

TForm2* Form2 = nullptr;

namespace {
constexpr int kBorderWidth = 15;
} // namespace

TBevelPanel::TBevelPanel(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
}

void TBevelPanel::setCaption(const QString& caption)
{
    caption_ = caption;
    update();
}

void TBevelPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor light = palette().color(QPalette::Light);
    const QColor shadow = palette().color(QPalette::Dark);
    p.fillRect(rect(), palette().color(QPalette::Window));

    // Draws a one-pixel bevel around r: top and left in `topLeft`, bottom and
    // right in `bottomRight`.
    auto bevel = [&p](const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
        p.setPen(topLeft);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(bottomRight);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    };
    const QRect outer = rect();
    bevel(outer, light, shadow);                       // raised
    const QRect inner = outer.adjusted(1 + kBorderWidth, 1 + kBorderWidth,
                                       -1 - kBorderWidth, -1 - kBorderWidth);
    bevel(inner, shadow, light);                       // lowered

    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), Qt::AlignCenter, caption_);
}

TForm2::TForm2(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Form2"));
    setFixedSize(348, 158);

    Panel1 = new TBevelPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, 348, 158);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(24);
    f.setBold(true);
    Panel1->setFont(f);
    QPalette pal = Panel1->palette();
    pal.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));   // navy
    Panel1->setPalette(pal);
    Panel1->setCaption(QStringLiteral("Einen Moment bitte ..."));
}

void TForm2::showEvent(QShowEvent* event)
{
    // Centred the first time; later showings keep the place.
    if (!placed_) {
        placed_ = true;
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->geometry();
            move(area.center() - rect().center());
        }
    }
    QWidget::showEvent(event);
}

TForm2::Scope::Scope(TForm2* panel) : panel_(panel)
{
    if (!panel_)
        return;
    panel_->show();
    panel_->raise();
    QCoreApplication::processEvents();
}

TForm2::Scope::~Scope()
{
    if (panel_)
        panel_->hide();
}
