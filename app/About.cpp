/*
 * Builds the about box as a fixed-size, always-on-top dialog with four tabs. The first tab is a
 * version page of centred labels over the program icon, the next two hold read-only memos filled
 * from static line lists, and the last shows the three lines of sender address 1. The constructor
 * places every widget at fixed pixel positions through the helpers in the anonymous namespace,
 * registers itself in Form5 and reads the settings once through FormCreate. On each showing,
 * showEvent centres the window the first time only, then calls FormShow to return to the version
 * tab. The close button only hides the box, so the same instance is shown again later.
 */
#include "app/About.h"
#include "app/adr_keys.h"
#include "app/environment.h"
#include "app/program_icon.h"

#include "settings/inifile.h"
#include "widgets/codec.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>

// Points at the live instance. The constructor sets it, and the destructor clears it only while it
// still points at the object being destroyed, so an older instance never unsets a newer one.
TForm5* Form5 = nullptr;

namespace {

// The source literals carry umlauts as UTF-8 bytes, so every German text goes through this rather
// than a Latin-1 conversion.
QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// Uses a pixel size rather than a point size, so the text height matches the fixed pixel layout
// instead of following the screen's point-to-pixel scaling.
QFont designFont(int pixelSize)
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(pixelSize);
    return f;
}

// Creates a label in a fixed rectangle with its own font. The default alignment, centred
// horizontally and pinned to the top, is what gives the version page its centred lines across the
// 314-pixel width.
QLabel* label(QWidget* parent, const char* name, const QRect& place, const QString& text, int pixelSize,
              Qt::Alignment align = Qt::AlignHCenter | Qt::AlignTop)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(place);
    l->setFont(designFont(pixelSize));
    l->setAlignment(align);
    return l;
}

// Changes only the WindowText role in a copy of the widget's palette, so every other colour stays
// as inherited.
void setTextColour(QWidget* w, const QColor& colour)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, colour);
    w->setPalette(pal);
}

// Read-only on silver, with a vertical scroll bar, wrapped at its width.
QPlainTextEdit* memo(QWidget* parent, const char* name, const QStringList& lines)
{
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(QString::fromLatin1(name));
    // Sits 2 pixels in from each side of the 318 by 209 panel made by addPage: 2 + 314 + 2 = 318
    // and 2 + 205 + 2 = 209.
    m->setGeometry(2, 2, 314, 205);
    m->setReadOnly(true);
    // Lines wrap at the widget width, so horizontal scrolling is never needed and only the
    // vertical bar is kept, always visible.
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QPalette pal = m->palette();
    pal.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
    m->setPalette(pal);
    // Each list entry becomes one line, and the empty entries give the blank lines between
    // numbered items.
    m->setPlainText(lines.join(QLatin1Char('\n')));
    return m;
}

} // namespace

const QStringList& TForm5::tipLines()
{
    // Built on the first call as a function-local static and kept for the rest of the run, so the
    // returned reference stays valid for every caller.
    static const QStringList lines{
        u("Tips und Hinweise"),
        u("_________________________________"),
        QString(),
        u("1. Es sollte immer mindestens ein Datensatz im Programm "),
        u("    enthalten sein, da es sonst Probleme mit den "),
        u("    Indexdateien geben kann."),
        QString(),
        u("2. Wenn ein oder mehrere Datensätze gelöscht worden sind, "),
        u("    sollte der Menüpunkt \"Aufräumen\" gewählt werden, damit "),
        u("    der Datensatz von alten Daten restlos bereinigt wird."),
        QString(),
        u("3. Sobald man in einem Eingabefeld etwas verändert, geht "),
        u("die "),
        u("    Datenbank automatisch in den Editiermodus. Dieser wird "),
        u("    mit dem dücken der ENTER-Taste wieder beendet."),
        QString(),
        u("4. Befindet sich der Cursor im Such-Eingabefeld kann mit den "),
        u("    Cursortasten hoch und runter in der Datenbank gescrollt"),
        u("    werden."),
        QString(),
        u("5. Mit der Rechten Maustaste können Sie auf der Gross-"),
        u("    anzeige ein Menü aufrufen, in dem Sie kurzzeitig die "),
        u("    Anzeige auf eine andere Spalte umschalten können. "),
        u("    Nach erneutem Programmstart oder durch anklicken "),
        u("    des Menüpunktes \"originale Einstellung\" ist wieder der "),
        u("    alte Zustand hergestellt."),
    };
    return lines;
}

const QStringList& TForm5::newsLines()
{
    static const QStringList lines{
        u("1. Fehler bei 2x ENTER drücken im Einfüge- und "),
        u("Editiermodus beseitigt."),
        QString(),
        u("2. Sperrung der Suchzeile bei Eingabe um Fehler zu "),
        u("vermeiden."),
        QString(),
        u("3. AboutBox eingebaut."),
        QString(),
        u("4. Beim editieren oder einfügen springt Cursor sofort zum "),
        u("Fenster \"Anrede\"."),
        QString(),
        u("5. Bearbeiten des Datensatzes über Einfg, Entf und Esc "),
        u("möglich."),
        QString(),
        u("6. Entfernen des schon längst nicht mehr benutzten "),
        u("r-Eintrages"),
        QString(),
        u("7. Exportfunktion eingebunden für Textfiles mit Tab und "),
        u("Semikolon."),
        QString(),
        u("8. Kopieren des Datensatzes in Zwischenablage eingebaut."),
        QString(),
        u("9. Export in DBase, Paradox und ASCII mit ganzen Feldern "),
        u("eingebaut."),
        QString(),
        u("10. Listendruck eingebaut. Speicherung der Einstellungen in "),
        u("der INI"),
        QString(),
        u("11. Großanzeige eingebaut. Speicherung aller Parameter in "),
        u("der INI"),
        QString(),
        u("12. Behebung des Fehlers beim Listendruck (bei wenigen "),
        u("Datensätzen)"),
        QString(),
        u("13. Speicherung der FontStyles in der INI"),
        QString(),
        u("14. Richtiges Abbrechen in Optionen Großanzeige."),
        QString(),
        u("15. Briefumschlagdruck kann nun für mehrere Briefformate"),
        u("eingestellt werden. Die Paramter werden für jedes Format"),
        u("getrennt gespeichert."),
        QString(),
        u("16. Alle Einstellungen zur Darstellung werden für jede"),
        u("Bildschirmauflösung einzeln gespeichert."),
        QString(),
        u("17. Feld für Geburtstag zugefügt."),
    };
    return lines;
}

// CustomizeWindowHint with only the title and close hints leaves out the minimise and maximise
// buttons. The fixed-size hint, together with setFixedSize below, keeps the 366 by 305 layout from
// being resized.
TForm5::TForm5(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    Form5 = this;
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(u("Über Kontaktei - Tips und Hinweise"));
    setWindowIcon(QIcon(app::programIcon()));
    setFont(designFont(11));
    setFixedSize(366, 305);

    Button1 = new QPushButton(u("Schließen"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(280, 272, 75, 25);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(10, 10, 343, 255);

    // addPage returns the inner panel, so the widgets go inside the bevel. The tab page itself is
    // the panel's parent and is kept in TabSheet1, because FormShow selects tabs by page.
    QWidget* version = addPage(QStringLiteral("Version"), "TabSheet1");
    TabSheet1 = version->parentWidget();
    Image1 = new QLabel(version);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(4, 4, 32, 32);
    Image1->setPixmap(app::programIcon());
    // Spans 2..316 by 2..33 and so covers the icon placed at 4..36.
    Label1 = label(version, "Label1", QRect(2, 2, 314, 31), QStringLiteral("Kontaktei"), 24);
    QFont title = Label1->font();
    title.setBold(true);
    title.setUnderline(true);
    Label1->setFont(title);
    setTextColour(Label1, QColor(0x00, 0x00, 0x80));
    Label2 = label(version, "Label2", QRect(2, 40, 314, 15), u("Freeware für den privaten Gebrauch"), 13);
    Label3 = label(version, "Label3", QRect(2, 60, 314, 15), QStringLiteral("Version 3.1"), 13);
    Label4 = label(version, "Label4", QRect(2, 80, 314, 25),
                   u("Geschrieben für alle, die ihre Adressen selbst pflegen"), 13);
    Label5 = label(version, "Label5", QRect(2, 110, 314, 65),
                   u("Das Programm darf unverändert und kostenlos weitergegeben werden. "
                     "Fragen, Wünsche und Fehlerberichte sind jederzeit willkommen."),
                   13);
    Label5->setWordWrap(true);
    Label6 = label(version, "Label6", QRect(2, 180, 314, 15), QStringLiteral("www.kontaktei.example"), 13);
    setTextColour(Label6, QColor(0x00, 0x00, 0xFF));
    // Label1 was created after the icon and would be drawn over it, so the icon is raised above
    // the title.
    Image1->raise();

    QWidget* tips = addPage(QStringLiteral("Tips"), "TabSheet2");
    TabSheet2 = tips->parentWidget();
    // The memo texts come from the static lists, so every instance shows the same lines.
    Memo1 = memo(tips, "Memo1", tipLines());

    QWidget* news = addPage(QStringLiteral("Neues"), "TabSheet3");
    TabSheet3 = news->parentWidget();
    Memo2 = memo(news, "Memo2", newsLines());

    QWidget* user = addPage(QStringLiteral("Benutzer"), "TabSheet4");
    TabSheet4 = user->parentWidget();
    // The address lines are left-aligned, unlike the centred lines of the version page.
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignTop;
    Label7 = label(user, "Label7", QRect(15, 15, 280, 15), QStringLiteral("Name"), 11, left);
    Label8 = label(user, "Label8", QRect(15, 30, 280, 15), QStringLiteral("Strasse"), 11, left);
    Label9 = label(user, "Label9", QRect(15, 45, 280, 15), QStringLiteral("Ort"), 11, left);

    // Runs once, after the address labels exist, not on each showing.
    FormCreate();
}

TForm5::~TForm5()
{
    // The check keeps a newer instance registered in Form5 from being cleared by this one.
    if (Form5 == this) Form5 = nullptr;
}

// A tab page holding a panel with a lowered inner bevel; returns the panel.
QWidget* TForm5::addPage(const QString& title, const char* name)
{
    // The page has no parent yet; addTab below makes the tab widget its owner, and the page owns
    // the panel.
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    auto* panel = new QFrame(page);
    // An 8-pixel margin inside the page; the 318 by 209 panel is what the memo and label
    // geometries are measured against.
    panel->setGeometry(8, 8, 318, 209);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    PageControl1->addTab(page, title);
    return panel;
}

void TForm5::FormCreate()
{
    // Read once: a sender address changed during the run shows next time.
    const settings::IniFile ini = app::settingsFile();
    Label7->setText(widgets::fromCp1252(ini.read(adrkeys::senderLine(1, 0))));
    Label8->setText(widgets::fromCp1252(ini.read(adrkeys::senderLine(1, 1))));
    Label9->setText(widgets::fromCp1252(ini.read(adrkeys::senderLine(1, 2))));
}

void TForm5::showEvent(QShowEvent* event)
{
    // Centred the first time; later showings keep the place it was left at.
    if (!placed_) {
        placed_ = true;
        // On a 1920 by 1080 primary screen the screen centre is (959, 539) and the window's rect
        // centre is (182, 152), so the box moves to (777, 387). With no primary screen it stays
        // where it is.
        if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->geometry().center() - rect().center());
    }
    // Runs before the base handler on every showing, so the box always opens on the version tab.
    FormShow();
    QWidget::showEvent(event);
}

void TForm5::FormShow() { PageControl1->setCurrentWidget(TabSheet1); }

// Only hides the box. The instance and its texts are kept for the next showing, and Form5 stays
// set.
void TForm5::Button1Click() { hide(); }
