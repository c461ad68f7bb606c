/*
 * Builds the start-up splash window: artwork painted once into a pixmap (gradient top, a row of
 * cards, the program icon and the title), a grey caption, three labels with sender 1's name and
 * two address lines from the settings over the white part, and a read-only note. showAtOnce
 * centres and shows the window and processes window-system events until the window is exposed, so
 * the splash reaches the screen before the start carries on. The event filter counts Label1's
 * paints.
 */
#include "app/splash.h"
#include "app/adr_keys.h"
#include "app/environment.h"
#include "app/program_icon.h"

#include "settings/inifile.h"
#include "widgets/codec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QWindow>

namespace {

constexpr int kArtworkWidth = 395;
constexpr int kArtworkHeight = 242;
// The gradient ends and the white part begins at y = 125; the caption and labels start at y = 136
// and lower.
constexpr int kWhiteFrom = 125; // the labels lie below this line

QFont designFont(int pixelSize)
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(pixelSize);
    return f;
}

QLabel* addressLabel(QWidget* parent, const char* name, const QRect& place, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(place);
    l->setAutoFillBackground(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    l->setPalette(pal);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

} // namespace

// The artwork is painted back to front: gradient, cards, the white lower part, then icon and title
// on top.
QPixmap TForm3::artwork()
{
    QPixmap pm(kArtworkWidth, kArtworkHeight);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, kWhiteFrom);
    sky.setColorAt(0, QColor(0x00, 0x00, 0x80));
    sky.setColorAt(1, QColor(0x00, 0x80, 0x80));
    p.fillRect(0, 0, kArtworkWidth, kWhiteFrom, sky);
    // A row of index cards along the edge of the white part.
    p.setPen(QColor(0x00, 0x00, 0x80));
    for (int i = 0; i < 7; ++i) {
        p.setBrush(i % 2 ? QColor(0xFF, 0xFF, 0xC0) : QColor(0xE0, 0xF0, 0xFF));
        // Cards start every 52 pixels (x = 18 .. 330) and step up by 0, 3 or 6 pixels in turn.
        // Each reaches below y = 125, and the white fill that follows covers that part, so the
        // cards seem to stand behind the white edge: card 0 spans 111 .. 131 and keeps 111 .. 125.
        p.drawRoundedRect(QRectF(18 + i * 52, kWhiteFrom - 14 - (i % 3) * 3, 44, 20), 3, 3);
    }
    p.fillRect(0, kWhiteFrom, kArtworkWidth, kArtworkHeight - kWhiteFrom, Qt::white);
    p.drawPixmap(QRect(18, 18, 64, 64), app::programIcon());
    QFont title(QStringLiteral("Arial"));
    title.setPixelSize(44);
    title.setBold(true);
    title.setItalic(true);
    p.setFont(title);
    p.setPen(QColor(0x00, 0x00, 0x40));
    // The dark copy is drawn first, 2 pixels right and down, so the white title drawn next shows
    // it as a shadow.
    p.drawText(QRect(100, 20, 280, 56), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Kontaktei"));
    p.setPen(Qt::white);
    p.drawText(QRect(98, 18, 280, 56), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Kontaktei"));
    QFont sub(QStringLiteral("Arial"));
    sub.setPixelSize(13);
    p.setFont(sub);
    p.setPen(QColor(0xFF, 0xFF, 0xC0));
    p.drawText(QRect(100, 74, 280, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromUtf8("Adressen, Telefon und Briefumschläge"));
    return pm;
}

TForm3::TForm3() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form3"));
    setFont(designFont(11));
    setFixedSize(396, 243);

    // The black panel shows around Image1, which sits 2 pixels in from each edge, as a frame.
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, 396, 243);
    Panel1->setFrameShape(QFrame::NoFrame);
    Panel1->setAutoFillBackground(true);
    QPalette black = Panel1->palette();
    black.setColor(QPalette::Window, Qt::black);
    Panel1->setPalette(black);

    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(2, 2, 392, 239);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setPixmap(artwork());

    Panel2 = new QLabel(QString::fromUtf8("Dieses Programm ist eingerichtet für:"), Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(98, 136, 178, 18);
    Panel2->setFont(designFont(11));
    Panel2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Panel2->setIndent(3);
    Panel2->setAutoFillBackground(true);
    QPalette grey = Panel2->palette();
    grey.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    grey.setColor(QPalette::WindowText, Qt::white);
    Panel2->setPalette(grey);
    // The installed stand-in for the design font runs a little wider: the
    // panel grows so that its text is never cut.
    Panel2->resize(qMax(178, Panel2->sizeHint().width() + 3), 18);

    // The texts here only hold the places; FormCreate replaces them with the stored sender.
    Label1 = addressLabel(Panel1, "Label1", QRect(101, 160, 280, 13), QStringLiteral("Name"));
    Label2 = addressLabel(Panel1, "Label2", QRect(101, 173, 280, 17), QString::fromUtf8("Straße"));
    Label3 = addressLabel(Panel1, "Label3", QRect(101, 186, 280, 17), QStringLiteral("Wohnort"));

    Memo1 = new QPlainTextEdit(Panel1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(101, 205, 285, 28);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setReadOnly(true);
    Memo1->setFocusPolicy(Qt::NoFocus);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setFont(designFont(8));
    Memo1->document()->setDocumentMargin(0);
    Memo1->setPlainText(QString::fromUtf8("Ihre Adressen bleiben auf diesem Rechner, in der Datei Kontaktei.dbf.\n"
                                          "Das Programm wird gestartet, bitte einen Moment Geduld ..."));

    // The filter is installed before any paint can happen, so paints_ counts every paint of
    // Label1.
    Label1->installEventFilter(this);
    FormCreate();
}

void TForm3::FormCreate()
{
    const settings::IniFile ini = app::settingsFile();
    Label1->setText(widgets::fromCp1252(ini.read(adrkeys::senderName(1))));
    Label2->setText(widgets::fromCp1252(ini.read(adrkeys::senderLine(1, 1))));
    Label3->setText(widgets::fromCp1252(ini.read(adrkeys::senderLine(1, 2))));
}

void TForm3::showAtOnce()
{
    if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->geometry().center() - rect().center());
    show();
    raise();
    // The window system maps the window a moment later; until then nothing
    // painted would reach the screen. Only window-system events run here,
    // no input.
    QElapsedTimer waited;
    waited.start();
    // The wait ends when the window is exposed or after 2000 ms, so a window system that never
    // reports exposure cannot hold up the start; each pass processes events for at most 20 ms.
    while (!(windowHandle() && windowHandle()->isExposed()) && waited.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    // repaint paints at once rather than queuing, and the last processEvents hands the result to
    // the window system.
    repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool TForm3::eventFilter(QObject* watched, QEvent* event)
{
    // Only counts; returning false lets every paint reach the label.
    if (watched == Label1 && event->type() == QEvent::Paint) ++paints_;
    return false;
}
