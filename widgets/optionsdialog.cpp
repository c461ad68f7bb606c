/*
 * Gives a top-level widget the shared setup of an options dialog and builds its buttons at given
 * places. A one-shot filter centres the window when it is first shown, then removes and deletes
 * itself.
 */
#include "widgets/optionsdialog.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

namespace widgets {

namespace {

// Centres its window on the primary screen when it is first shown; later
// showings keep the place where the user left it.
class CentreOnFirstShow : public QObject {
public:
    explicit CentreOnFirstShow(QWidget* window) : QObject(window), window_(window)
    {
        window_->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() == QEvent::Show) {
            if (const QScreen* screen = QGuiApplication::primaryScreen())
                window_->move(screen->geometry().center() - window_->rect().center());
            window_->removeEventFilter(this);
            deleteLater();
        }
        // Returns false so the Show event still reaches the window.
        return false;
    }

private:
    QWidget* window_;
};

} // namespace

void makeOptionsDialog(QWidget* w, const QString& title, int width, int height)
{
    w->setWindowTitle(title);
    w->setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                      Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint);
    w->setFixedSize(width, height);
    w->setAttribute(Qt::WA_QuitOnClose, false);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    w->setFont(f);
    new CentreOnFirstShow(w);
}

QPushButton* dialogButton(QWidget* parent, const char* name, const QString& text, QRect bounds)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(bounds);
    // Not auto-default, so a focused button does not become the one Enter presses.
    b->setAutoDefault(false);
    return b;
}

} // namespace widgets
