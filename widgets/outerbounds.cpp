#include "widgets/outerbounds.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace widgets {

OuterBounds::OuterBounds(QWidget* window) : QObject(window), window_(window) { window_->installEventFilter(this); }

void OuterBounds::apply(const QRect& outer)
{
    outer_ = outer;
    const QSize frameExtra = window_->frameGeometry().size() - window_->geometry().size();
    window_->move(outer_.topLeft());
    window_->resize(outer_.size() - frameExtra);
    pending_ = frameExtra.isEmpty();
}

void OuterBounds::settle()
{
    // Without a window manager there is no frame and nothing to settle.
    if (pending_ && window_->isVisible() && window_->frameGeometry() != window_->geometry()) apply(outer_);
}

bool OuterBounds::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != window_) return false;
    switch (event->type()) {
    case QEvent::Show:
        // Platforms that know the frame when the window is shown send no
        // move; the others frame it a little later, which moves the window.
        settle();
        QTimer::singleShot(0, this, [this] { settle(); });
        break;
    case QEvent::Move:
    case QEvent::Resize: settle(); break;
    default: break;
    }
    return false;
}

int windowCoordinate(int32_t stored) { return std::clamp(stored, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX); }

void toFront(QWidget* window)
{
    if (!window) return;
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace widgets
