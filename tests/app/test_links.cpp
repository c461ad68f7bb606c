// Links out of the edit panel: the URL each one makes, and the entry below
// the box's own context menu that hands it to the desktop only when picked.
#include "app_support.h"

#include "app/links.h"

#include <QMenu>

using namespace kt_test;

namespace {

// The context menu an edit box shows for a right click (it pops up without
// blocking).
QMenu* openMenu(QLineEdit* edit)
{
    // Emitting the signal directly runs whatever handles right clicks on the edit, with no real
    // mouse event. The first visible child menu is returned, so callers close each menu before
    // opening the next.
    emit edit->customContextMenuRequested(QPoint(2, 2));
    for (QMenu* menu : edit->findChildren<QMenu*>())
        if (menu->isVisible()) return menu;
    // Returns nullptr when no menu is showing; the callers check for that with QVERIFY.
    return nullptr;
}

QAction* entry(QMenu* menu, const QString& text)
{
    // Texts must match exactly, & markers included. The first match wins, and nullptr means no
    // entry has that text.
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

} // namespace

class TestLinks : public QObject {
    Q_OBJECT
private slots:
    // The rows expect only digits to survive, plus a + that comes first after blanks. For example,
    // " +49 (30) 12 34" becomes tel:+49301234. An empty url means telUrl must give an invalid URL.
    void telephone_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("url");
        QTest::newRow("blanks and dashes") << QStringLiteral("089 123-45") << QStringLiteral("tel:08912345");
        QTest::newRow("leading plus kept") << QStringLiteral(" +49 (30) 12 34") << QStringLiteral("tel:+49301234");
        QTest::newRow("inner plus dropped") << QStringLiteral("030+1") << QStringLiteral("tel:0301");
        QTest::newRow("words around") << QStringLiteral("Tel. 0171/456 (privat)") << QStringLiteral("tel:0171456");
        QTest::newRow("no digit") << QStringLiteral("+ unbekannt") << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void telephone()
    {
        QFETCH(QString, number);
        QFETCH(QString, url);
        const QUrl u = app::links::telUrl(number);
        // An invalid URL is mapped to an empty string, so the "no digit" and "empty" rows express
        // failure as an empty url.
        QCOMPARE(u.isValid() ? u.toString() : QString(), url);
    }

    void mail()
    {
        // Surrounding blanks must be trimmed, and a text of blanks only must give no valid URL.
        QCOMPARE(app::links::mailUrl(QStringLiteral(" j@example.de ")).toString(),
                 QStringLiteral("mailto:j@example.de"));
        QVERIFY(!app::links::mailUrl(QStringLiteral("  ")).isValid());
    }

    void map_data()
    {
        QTest::addColumn<QStringList>("parts"); // street, number, postcode, town
        QTest::addColumn<QByteArray>("query");
        // Street and number are joined by a blank, then a comma and blank come before postcode and
        // town. Everything is percent-encoded from UTF-8, for example blank as %20 and comma as
        // %2C.
        QTest::newRow("full") << QStringList{"Hauptstraße", "12a", "80331", "München"}
                              << QByteArray("Hauptstra%C3%9Fe%2012a%2C%2080331%20M%C3%BCnchen");
        QTest::newRow("town only") << QStringList{"", "", "", " Berlin "} << QByteArray("Berlin");
        QTest::newRow("street without town") << QStringList{"Am Markt", "1", "", ""} << QByteArray("Am%20Markt%201");
        // &, ? and # must be encoded, otherwise they would split the query value or start a
        // fragment.
        QTest::newRow("signs encoded") << QStringList{"A&B?#", "", "", ""} << QByteArray("A%26B%3F%23");
        QTest::newRow("nothing") << QStringList{"", " ", "", ""} << QByteArray();
    }
    void map()
    {
        QFETCH(QStringList, parts);
        QFETCH(QByteArray, query);
        const QUrl u = app::links::mapUrl(parts[0], parts[1], parts[2], parts[3]);
        // An empty query row expects no valid URL. Every other row expects the fixed search
        // address with the encoded query appended.
        QCOMPARE(u.isValid() ? u.toEncoded() : QByteArray(),
                 query.isEmpty() ? QByteArray() : "https://www.openstreetmap.org/search?query=" + query);
    }

    // Each box's entry below its standard entries; picked, it hands the URL
    // made from the current address to the opener, once; shown, nothing.
    void contextMenus_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("url");
        // The street, postcode and town boxes must all produce this one URL, built from the same
        // record's street, number, postcode and town.
        const QString map = QStringLiteral(
            "https://www.openstreetmap.org/search?query=Hauptstra%C3%9Fe%2012a%2C%2080331%20M%C3%BCnchen");
        QTest::newRow("e-mail") << "DBEdit14"
                                << "E-Mail schreiben"
                                << "mailto:j@example.de";
        QTest::newRow("TEL") << "DBEdit9"
                             << "Anrufen"
                             << "tel:089123";
        QTest::newRow("HANDY") << "DBEdit13"
                               << "Anrufen"
                               << "tel:+49171456";
        QTest::newRow("TELDIENST") << "DBEdit15"
                                   << "Anrufen"
                                   << "tel:089789";
        QTest::newRow("street") << "DBEdit3"
                                << "Auf der Karte zeigen" << map;
        QTest::newRow("PLZ") << "DBEdit5"
                             << "Auf der Karte zeigen" << map;
        QTest::newRow("town") << "DBEdit6"
                              << "Auf der Karte zeigen" << map;
    }
    void contextMenus()
    {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(QString, url);
        QList<QUrl> opened;
        // The opener records URLs instead of handing them on. It captures opened by reference and
        // is reset to nullptr before opened goes out of scope.
        app::links::setOpener([&](const QUrl& u) { opened << u; });
        Environment env;
        // One record whose values trace to the expected URLs: "089 123" gives tel:089123, "+49 171
        // 456" gives tel:+49171456 and "089/789" gives tel:089789.
        makeTable(env.work.path(), {{{"NAME", "Müller"},
                                     {"STRASSE", "Hauptstraße"},
                                     {"NR", "12a"},
                                     {"PLZ", "80331"},
                                     {"ORT", "München"},
                                     {"TEL", "089 123"},
                                     {"HANDY", "+49 171 456"},
                                     {"TELDIENST", "089/789"},
                                     {"E_MAIL", "j@example.de"}}});
        auto w = env.start();
        auto* edit = w->findChild<QLineEdit*>(box);
        QVERIFY(edit);
        QMenu* menu = openMenu(edit);
        QVERIFY(menu);
        // Merely showing the menu must not call the opener.
        QVERIFY(opened.isEmpty());
        QAction* link = entry(menu, text);
        QVERIFY(link && link->isEnabled());
        // The box's own entries (undo, cut, copy, paste, ...) stay, before the link.
        QVERIFY(menu->actions().indexOf(link) > 3);
        link->trigger();
        QCOMPARE(opened.size(), 1);
        // toEncoded yields percent-encoded ASCII, so reading it as Latin-1 gives exactly the
        // expected text.
        QCOMPARE(QString::fromLatin1(opened.front().toEncoded()), url);
        menu->close();
        app::links::setOpener(nullptr);
        // The table must still be in Browse state, so opening the menu and following the link must
        // not start editing the record.
        QCOMPARE(w->Table1.state(), table::State::Browse);
    }

    // A box without a usable text shows its entry disabled; other boxes get
    // no link entry.
    void emptyAddress()
    {
        // Any call to the opener records a test failure.
        app::links::setOpener([](const QUrl&) { QFAIL("opened"); });
        Environment env;
        // TEL holds a word with no digit, which per the telephone rows gives no URL. E_MAIL is
        // left unset.
        makeTable(env.work.path(), {{{"NAME", "Adam"}, {"TEL", "unbekannt"}}});
        auto w = env.start();
        QMenu* tel = openMenu(w->DBEdit9);
        QVERIFY(tel && !entry(tel, QStringLiteral("Anrufen"))->isEnabled());
        tel->close();
        QMenu* mail = openMenu(w->DBEdit14);
        QVERIFY(mail && !entry(mail, QStringLiteral("E-Mail schreiben"))->isEnabled());
        mail->close();
        // The name box keeps the default policy, so it gets no custom menu with a link entry.
        QCOMPARE(w->DBEdit1->contextMenuPolicy(), Qt::DefaultContextMenu);
        app::links::setOpener(nullptr);
    }
};

QTEST_MAIN(TestLinks)
#include "test_links.moc"
