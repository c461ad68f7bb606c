#include "app/moment.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QWindow>

TForm2* Form2 = nullptr;

namespace {
constexpr int kBorderWidth = 15;
constexpr int kBarSteps = 1000;
constexpr qint64 kRepaintMs = 100;
constexpr qint64 kExposeWaitMs = 500;

int scopes = 0;

// While work runs, the windows repaint between its steps but none of them may
// close: the work holds the address table. Input events stay queued anyway.
class CloseBlocker : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close && scopes > 0) {
            event->ignore();
            return true;
        }
        return false;
    }
};
} // namespace

TBevelPanel::TBevelPanel(QWidget* parent) : QFrame(parent) { setFrameShape(QFrame::NoFrame); }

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
    bevel(outer, light, shadow); // raised
    const QRect inner = outer.adjusted(1 + kBorderWidth, 1 + kBorderWidth, -1 - kBorderWidth, -1 - kBorderWidth);
    bevel(inner, shadow, light); // lowered

    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), Qt::AlignCenter, caption_);
}

TForm2::TForm2(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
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
    pal.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80)); // navy
    Panel1->setPalette(pal);
    Panel1->setCaption(QStringLiteral("Einen Moment bitte ..."));

    // Under the text, inside the lowered bevel; thin, so the panel keeps its
    // look.
    ProgressBar1 = new QProgressBar(Panel1);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(40, 116, 268, 6);
    ProgressBar1->setRange(0, kBarSteps);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
}

bool TForm2::busy() { return scopes > 0; }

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
    if (!panel_) return;
    static CloseBlocker blocker;
    if (scopes++ == 0) QCoreApplication::instance()->installEventFilter(&blocker);
    panel_->ProgressBar1->setValue(0);
    panel_->show();
    panel_->raise();
    QCoreApplication::processEvents();
    // Under a window manager the panel is on the screen only after a round
    // trip or two: wait for that, briefly, so that it is painted before the
    // work starts.
    QElapsedTimer waited;
    waited.start();
    while (!panel_->windowHandle()->isExposed() && waited.elapsed() < kExposeWaitMs)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    panel_->repaint();
    sinceRepaint_.start();
}

TForm2::Scope::~Scope()
{
    if (!panel_) return;
    panel_->hide();
    --scopes;
}

void TForm2::Scope::progress(long done, long total)
{
    if (!panel_) return;
    const bool complete = done >= total;
    if (!complete && sinceRepaint_.elapsed() < kRepaintMs) return;
    const int value = total <= 0 || complete ? kBarSteps : int(double(done) / double(total) * kBarSteps);
    panel_->ProgressBar1->setValue(value);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    sinceRepaint_.start();
}
