// The main window as designed: menus with their shortcuts, tool bar, search
// line, edit panel (places, sizes, limits) and status bar.
#include "app_support.h"

#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QStatusBar>
#include <QToolButton>

using namespace kt_test;

// Qt Test runs each private slot as a separate test case; every slot below builds its own
// Environment and window, so no state carries from one case to the next.
class TestLayout : public QObject {
    Q_OBJECT
private slots:
    void menus();
    void toolBar();
    void searchIconsDiffer();
    void searchLineAndStatusBar();
    void editPanel();
};

void TestLayout::menus()
{
    // Declared before the window, so it is destroyed after the window in reverse declaration
    // order.
    Environment env;
    TForm1 w;
    QStringList titles;
    // Titles are taken in menu bar order with their & mnemonic markers left in, so the comparison
    // also checks each accelerator letter.
    for (QAction* a : w.menuBar()->actions()) titles << a->text();
    QCOMPARE(titles, (QStringList{"&Datei", "aktiver Absender", "&Sichtbare Felder", "Datensat&z", "&Bearbeiten",
                                  "S&uchen nach", "&Optionen", "&Über"}));
    QStringList file;
    // Separators are written as "-" so the expected list shows where the file menu is split into
    // groups.
    for (QAction* a : w.Datei1->actions()) file << (a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(file,
             (QStringList{"&Aufräumen", "Tabelle &prüfen...", "&Synchronisieren", "-", "&Export...", "&Import...",
                          "Briefumschlag &drucken", "&Liste drucken", "-", "Absenderad&resse...", "-", "&Beenden"}));
    // Each item of the menu has a letter of its own.
    QStringList letters;
    // Only the first & counts, and the letter after it is lowercased so that letters differing
    // only in case clash. For example, "&Aufräumen" gives "a" and "Tabelle &prüfen..." gives "p".
    // Entries without an &, such as the "-" separators, are skipped.
    for (const QString& item : file)
        if (const qsizetype amp = item.indexOf(QLatin1Char('&')); amp >= 0) letters << item.at(amp + 1).toLower();
    // Turning the letters into a set drops duplicates, so equal sizes mean no two items share a
    // mnemonic. Here 9 lettered items must give 9 distinct letters.
    QCOMPARE(QSet<QString>(letters.begin(), letters.end()).size(), letters.size());
    // Looking the action up by object name ties that name to the visible text, umlaut included.
    QCOMPARE(action(w, "Tabelleprfen1")->text(), QStringLiteral("Tabelle &prüfen..."));
    QStringList envelopes;
    for (QAction* a : w.Briefumschlagdrucken1->actions())
        envelopes << a->text() + (a->shortcut().isEmpty() ? QString() : QStringLiteral(" (key)"));
    QCOMPARE(envelopes, (QStringList{"A&6 Umschlag", "A6 &breiter Umschlag", "A&5 Umschlag", "A&4 Umschlag"}));
    QStringList senders;
    for (QAction* a : w.aktiverAbsender1->actions())
        senders << a->objectName() + (a->isChecked() ? QStringLiteral("*") : QString());
    QCOMPARE(senders, (QStringList{"N11*", "N21", "N31", "N41"}));
    QCOMPARE(action(w, "Listedrucken1")->text(), QStringLiteral("&Liste drucken"));
    // Ctrl+L and F12 stay clear of F1 to F10, which the field items below take.
    QCOMPARE(action(w, "Listedrucken1")->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));
    QCOMPARE(action(w, "Beenden1")->text(), QStringLiteral("&Beenden"));
    QCOMPARE(action(w, "Beenden1")->shortcut(), QKeySequence(Qt::Key_F12));
    QCOMPARE(action(w, "Datensatzeinfgen1")->text(), QStringLiteral("Datensatz &einfügen"));
    QCOMPARE(action(w, "Datensatzlschen1")->text(), QStringLiteral("Datensatz &löschen"));
    QCOMPARE(action(w, "inZwischenablagekopieren1")->text(), QStringLiteral("in &Zwischenablage kopieren"));
    QCOMPARE(action(w, "inZwischenablagekopieren1")->shortcut(), QKeySequence(QStringLiteral("Ctrl+C")));
    // names and items are parallel arrays: index i pairs an object name with its menu text and the
    // key F1 + i.
    const char* names[] = {"Name2", "Vorname2",       "Ort2",   "Telefon2", "Handy2",
                           "FAX2",  "DienstTelefon1", "EMail2", "Zusatz2",  "Land2"};
    const QStringList items{"&Name", "&Vorname",        "&Ort",    "&Telefon", "&Handy",
                            "&FAX",  "&Dienst Telefon", "&E-Mail", "&Zusatz",  "&Land"};
    for (int i = 0; i < 10; ++i) {
        QAction* a = action(w, names[i]);
        QVERIFY2(a, names[i]);
        QCOMPARE(a->text(), items[i]);
        // Qt's codes for F1 to F10 are consecutive, so Key_F1 + i gives F1 for Name (i = 0)
        // through F10 for Land (i = 9).
        QCOMPARE(a->shortcut(), QKeySequence(Qt::Key(Qt::Key_F1 + i)));
        // Only the first field, Name, starts checked; the other nine start unchecked.
        QCOMPARE(a->isChecked(), i == 0);
        // With WindowShortcut the function keys work while any widget of the active window has
        // focus, not just the menu.
        QCOMPARE(a->shortcutContext(), Qt::WindowShortcut);
    }
    // The ten search fields, then the search by telephone number.
    QCOMPARE(w.Suchennach1->actions().size(), 12);
    // Indexes 0 to 9 are the ten field items, so index 10 must be the separator and index 11 the
    // telephone search.
    QVERIFY(w.Suchennach1->actions().at(10)->isSeparator());
    QCOMPARE(w.Suchennach1->actions().at(11), action(w, "Rufnummersuchen1"));
}

void TestLayout::toolBar()
{
    Environment env;
    // Unlike the other cases, this one creates an empty table in the work directory and has the
    // environment start the window, so the buttons are checked in that started window.
    makeTable(env.work.path(), {});
    auto window = env.start();
    TForm1& w = *window;
    // One expected button: object name, caption and tooltip. The name is read as Latin-1, and the
    // caption and hint as UTF-8 because of the umlauts and dashes.
    struct Button {
        const char* name;
        const char* text;
        const char* hint;
    };
    // Listed left to right. The blanks around " Ende " are part of the expected caption.
    const Button buttons[] = {
        {"ToolButton1", " Ende ", "Programm beenden"},
        {"ToolButton13", "Name", "Suchen nach Name"},
        {"ToolButton14", "Vorname", "Suchen nach Vorname"},
        {"ToolButton16", "Ort", "Suchen nach Ort"},
        {"ToolButton17", "Tel.", "Suchen nach Telefon-Nummer"},
        {"ToolButton18", "Handy", "Suchen nach Handy-Nummer"},
        {"ToolButton19", "FAX", "Suchen nach FAX-Nummer"},
        {"ToolButton20", "Dienst", "Suchen nach Dienst-Telefonnummer"},
        {"ToolButton21", "E-Mail", "Suchen nach E-Mail"},
        {"ToolButton22", "Zusatz", "Suchen nach Zusatz"},
        {"ToolButton23", "Land", "Suchen nach Land"},
    };
    // Starting at -1 lets the first button pass the order check at any x of 0 or more.
    int lastLeft = -1;
    for (const Button& b : buttons) {
        auto* button = w.findChild<QToolButton*>(QString::fromLatin1(b.name));
        QVERIFY2(button, b.name);
        QCOMPARE(button->text(), QString::fromUtf8(b.text));
        QCOMPARE(button->toolTip(), QString::fromUtf8(b.hint));
        // Every one of the eleven buttons must have exactly the same 49 x 36 size.
        QCOMPARE(button->size(), QSize(49, 36));
        QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QVERIFY(!button->icon().isNull());
        QVERIFY(button->autoRaise());
        QVERIFY(button->x() > lastLeft); // in this order from the left
        lastLeft = button->x();
    }
}

namespace {
// The share of pixels, among those either icon paints, where two 16 x 16
// icons clearly differ.
double difference(const QIcon& a, const QIcon& b)
{
    // Both icons are rendered at 16 x 16 and converted to ARGB32, so pixelColor reads comparable
    // channels whatever each icon's source format is.
    const QImage x = a.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    int painted = 0, differing = 0;
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) {
            const QColor p = x.pixelColor(c, r), q = y.pixelColor(c, r);
            // A pixel with alpha under 64 in both images counts as background and is left out, so
            // transparent surroundings do not dilute the share.
            if (p.alpha() < 64 && q.alpha() < 64) continue;
            ++painted;
            // The distance is the sum of absolute channel differences and runs from 0 to 4 x 255 =
            // 1020. For example, opaque black against opaque white gives 0 + 255 + 255 + 255 =
            // 765.
            const int d = std::abs(p.alpha() - q.alpha()) + std::abs(p.red() - q.red()) +
                          std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
            // Only a distance above 160 counts as a clear difference, so small shade changes are
            // ignored.
            if (d > 160) ++differing;
        }
    // Two icons that paint nothing give 0 rather than dividing by zero, and 0 fails the 0.3 check.
    return painted ? double(differing) / painted : 0;
}
} // namespace

// Each search button has an icon of its own that tells it from the others at
// a glance, not one picture with a detail changed.
void TestLayout::searchIconsDiffer()
{
    Environment env;
    TForm1 w;
    // Each unordered pair is compared once because j starts after i, which gives 45 pairs for ten
    // buttons.
    for (int i = 0; i < 10; ++i)
        for (int j = i + 1; j < 10; ++j) {
            const double d = difference(w.searchButtons[i]->icon(), w.searchButtons[j]->icon());
            // At least 30% of the painted pixels must differ. The failure message names both
            // buttons and gives the share to two decimals.
            QVERIFY2(d >= 0.3, qPrintable(QStringLiteral("%1 and %2: %3 of the pixels differ")
                                              .arg(w.searchButtons[i]->text(), w.searchButtons[j]->text())
                                              .arg(d, 0, 'f', 2)));
        }
}

void TestLayout::searchLineAndStatusBar()
{
    Environment env;
    TForm1 w;
    QCOMPARE(w.font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(w.font().pixelSize(), 11);
    QCOMPARE(w.Panel2->height(), 35);
    QCOMPARE(w.Label1->text(), QStringLiteral("Suchen nach:"));
    QCOMPARE(w.Label1->pos(), QPoint(8, 10));
    QCOMPARE(w.Label2->geometry().topLeft(), QPoint(80, 10));
    QCOMPARE(w.Label2->width(), 81);
    QVERIFY(w.Label2->alignment() & Qt::AlignHCenter);
    // With ClickFocus the search line takes focus only from a mouse click, so Tab moves past it.
    QCOMPARE(w.Edit1->geometry(), QRect(168, 8, 129, 21));
    QCOMPARE(w.Edit1->focusPolicy(), Qt::ClickFocus);
    QCOMPARE(w.DBNavigator1->geometry(), QRect(320, 8, 230, 25));
    const QStringList hints{"Erster Datensatz",     "Vorheriger Datensatz", "Nächster Datensatz",   "Letzter Datensatz",
                            "Datensatz einfügen",   "Datensatz löschen",    "Datensatz bearbeiten", "Übernehmen",
                            "Bearbeiten abbrechen", "Daten aktualisieren"};
    // Casting 0 to 9 to the navigator's Button enum means hints must stay in the enum's order.
    for (int b = 0; b < 10; ++b) QCOMPARE(w.DBNavigator1->button(widgets::DBNavigator::Button(b))->toolTip(), hints[b]);
    QCOMPARE(w.Panel1->height(), 160);
    QCOMPARE(w.StatusBar1->height(), 19);
    QCOMPARE(w.statusPanels[0]->width(), 100);
    QCOMPARE(w.statusPanels[1]->width(), 50);
    QVERIFY(w.statusPanels[0]->alignment() & Qt::AlignHCenter);
    QCOMPARE(w.Timer1->interval(), 50);
    QVERIFY(w.Memo1->isHidden());
    // The hidden memo holds 1 to 11, one per line, with a newline after 11 as well.
    QCOMPARE(w.Memo1->toPlainText(), QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n"));
    QVERIFY(w.DBGrid1->frameShape() == QFrame::NoFrame);
}

void TestLayout::editPanel()
{
    Environment env;
    TForm1 w;
    // Expected state of one field edit: widget, object name, bound field, geometry and maximum
    // length. A limit of -1 skips the length check.
    struct Box {
        widgets::DBEdit* edit;
        const char* name;
        const char* field;
        QRect geometry;
        int limit;
    };
    // The rows follow the order of w.fieldEdits, which the loop compares index by index, not
    // object-name order: DBEdit7 comes first and DBEdit8 last.
    const Box boxes[] = {
        {w.DBEdit7, "DBEdit7", "ANRED", {72, 8, 220, 21}, 20},
        {w.DBEdit11, "DBEdit11", "ZUSATZ", {368, 8, 97, 21}, 100},
        {w.DBEdit1, "DBEdit1", "NAME", {72, 32, 220, 21}, 100},
        {w.DBEdit2, "DBEdit2", "VORNAME", {368, 32, 220, 21}, 100},
        {w.DBEdit3, "DBEdit3", "STRASSE", {72, 56, 137, 21}, 100},
        {w.DBEdit4, "DBEdit4", "NR", {248, 56, 44, 21}, 8},
        {w.DBEdit5, "DBEdit5", "PLZ", {368, 56, 41, 21}, 5},
        {w.DBEdit6, "DBEdit6", "ORT", {448, 56, 140, 21}, 100},
        {w.DBEdit9, "DBEdit9", "TEL", {72, 80, 220, 21}, 80},
        {w.DBEdit13, "DBEdit13", "HANDY", {368, 80, 220, 21}, 80},
        {w.DBEdit15, "DBEdit15", "TELDIENST", {72, 104, 220, 21}, 80},
        {w.DBEdit12, "DBEdit12", "FAX", {368, 104, 220, 21}, 80},
        {w.DBEdit14, "DBEdit14", "E_MAIL", {72, 128, 220, 21}, 80},
        {w.DBEdit10, "DBEdit10", "LAND", {368, 128, 220, 21}, 100},
        {w.DBEdit8, "DBEdit8", "GEBDAT", {512, 8, 76, 21}, -1},
    };
    // 15 is the number of entries in boxes, so fieldEdits must hold at least that many and in the
    // same order.
    for (int i = 0; i < 15; ++i) {
        const Box& b = boxes[i];
        QCOMPARE(b.edit, w.fieldEdits[i]);
        QCOMPARE(b.edit->objectName(), QString::fromLatin1(b.name));
        QCOMPARE(b.edit->dataField(), QString::fromLatin1(b.field));
        QCOMPARE(b.edit->geometry(), b.geometry);
        // Only GEBDAT carries -1, so its maximum length is the one left unchecked.
        if (b.limit > 0) QCOMPARE(b.edit->maxLength(), b.limit);
    }
    auto* birthday = w.findChild<QLabel*>(QStringLiteral("Label17"));
    // The label ends at 467 + 41 = 508, just left of the birthday edit, which starts at 512.
    QCOMPARE(birthday->geometry(), QRect(467, 4, 41, 25));
    QVERIFY(birthday->alignment() & Qt::AlignRight);
    // The blank is where word wrap can break the caption within the label's 41-pixel width.
    QCOMPARE(birthday->text(), QStringLiteral("Geburts tag:"));
    QVERIFY(birthday->wordWrap());
    QCOMPARE(w.findChild<QLabel*>(QStringLiteral("Label7"))->text(), QStringLiteral("Straße:"));
    QCOMPARE(w.findChild<QLabel*>(QStringLiteral("Label7"))->pos(), QPoint(8, 64));
}

// QTEST_MAIN generates main(), which runs every private slot in order. The moc include supplies
// the meta-object code for the Q_OBJECT class defined in this .cpp.
QTEST_MAIN(TestLayout)
#include "test_layout.moc"
