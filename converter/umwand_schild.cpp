#include "converter/umwand_schild.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace umwandlung {

TForm2* Form2 = nullptr;

TForm2::TForm2(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form2"));
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    setFont(f);
    setFixedSize(305, 93);

    // A raised panel filling the window, its caption centred in purple.
    Panel1 = new QLabel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, 305, 93);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);
    Panel1->setAlignment(Qt::AlignCenter);
    QFont caption(QStringLiteral("MS Sans Serif"));
    caption.setPixelSize(19);
    Panel1->setFont(caption);
    QPalette pal = Panel1->palette();
    pal.setColor(QPalette::WindowText, QColor(0x80, 0x00, 0x80));
    Panel1->setPalette(pal);
    Panel1->setText(QStringLiteral("Tabelle wird umgewandelt"));
}

void TForm2::showEvent(QShowEvent* event)
{
    if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->geometry().center() - rect().center());
    QWidget::showEvent(event);
}

void TForm2::showStatus(const QString& caption)
{
    Panel1->setText(caption);
    show();
    raise();
    // A new window is drawn only once the window system has put it on the
    // screen; the work that follows lets no events run.
    QElapsedTimer waited;
    waited.start();
    while (!(windowHandle() && windowHandle()->isExposed()) && waited.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    Panel1->repaint();
    QCoreApplication::processEvents();
}

void TForm2::hideStatus()
{
    hide();
    QCoreApplication::processEvents();
}

} // namespace umwandlung
