// Copying the current address to the clipboard: twelve lines of plain text
// from the edit boxes, CR LF between them and none after the last, and the
// address as text/vcard beside them; a grid row dragged out as a .vcf file.
#include "app_support.h"

#include "exchange/import.h"
#include "exchange/mapping.h"

#include <QClipboard>
#include <QFileInfo>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>

using namespace kt_test;

namespace {
QByteArray clipboardBytes(const char* type = "text/plain")
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    return mime ? mime->data(QString::fromLatin1(type)) : QByteArray();
}

// The address of the clipboard's card, read back by the import's reader.
exchange::Address clipboardCard()
{
    const exchange::Source s = exchange::readVCardSource(clipboardBytes("text/vcard"));
    return s.addresses.size() == 1 ? s.addresses[0].address : exchange::Address();
}
} // namespace

class TestClipboard : public QObject {
    Q_OBJECT
private slots:
    void examples_data();
    void examples();
    void ctrlCInEditBoxCopiesUnsavedAddress();
    void emptyTable();
    void gridRowDraggedAsCardFile();
};

void TestClipboard::examples_data()
{
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("record"); // row in NAME order
    QTest::newRow("only NAME and ORT") << QStringLiteral("\r\n\r\nAdam \r\n \r\n Berlin"
                                                         "\r\n\r\n\r\n\r\n\r\n\r\n\r\n")
                                       << 0;
    QTest::newRow("full address") << QStringLiteral(
                                         "Herrn\r\nDr.\r\nMüller Jürgen\r\nHauptstraße 12a\r\n80331 München\r\n"
                                         "089 123\r\n0171 456\r\n089 789\r\n089 124\r\nj@example.de\r\n"
                                         "Deutschland\r\n24.12.1960")
                                  << 1;
}

void TestClipboard::examples()
{
    QFETCH(QString, expected);
    QFETCH(int, record);
    Environment env;
    makeTable(env.work.path(), {{{"NAME", "Adam"}, {"ORT", "Berlin"}},
                                {{"ANRED", "Herrn"},
                                 {"ZUSATZ", "Dr."},
                                 {"NAME", "Müller"},
                                 {"VORNAME", "Jürgen"},
                                 {"STRASSE", "Hauptstraße"},
                                 {"NR", "12a"},
                                 {"PLZ", "80331"},
                                 {"ORT", "München"},
                                 {"TEL", "089 123"},
                                 {"HANDY", "0171 456"},
                                 {"TELDIENST", "089 789"},
                                 {"FAX", "089 124"},
                                 {"E_MAIL", "j@example.de"},
                                 {"LAND", "Deutschland"},
                                 {"GEBDAT", "24.12.1960"}}});
    auto w = env.start();
    w->DBNavigator1->btnClick(record ? widgets::DBNavigator::Last : widgets::DBNavigator::First);
    QTest::keyClick(w->Edit1, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    QCOMPARE(clipboardBytes(), expected.toUtf8());
    QCOMPARE(expected.count(QStringLiteral("\r\n")), 11);
    // The hidden memo holds the twelve lines.
    QCOMPARE(w->Memo1->document()->blockCount(), 12);
    QVERIFY(!w->Memo1->isVisible());
    // Copying again gives the same; the table is not touched.
    QGuiApplication::clipboard()->clear();
    action(*w, "inZwischenablagekopieren1")->trigger();
    QCOMPARE(clipboardBytes(), expected.toUtf8());
    QCOMPARE(w->Table1.state(), table::State::Browse);
    // Beside the text the same address as a card, every field as shown.
    QCOMPARE(clipboardCard(), exchange::addressOfRow(w->Table1, record));
}

void TestClipboard::ctrlCInEditBoxCopiesUnsavedAddress()
{
    Environment env;
    makeTable(env.work.path(), {{{"NAME", "Adam"}, {"VORNAME", "Eva"}}});
    auto w = env.start();
    w->DBEdit2->setFocus();
    QTest::keyClick(w->DBEdit2, Qt::Key_End);
    QTest::keyClicks(w->DBEdit2, QStringLiteral("lin"));
    QTest::keyClick(w->DBEdit2, Qt::Key_Left, Qt::ShiftModifier); // a selection in the box
    QTest::keyClick(w->DBEdit2, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("\r\n\r\nAdam Evalin\r\n \r\n \r\n\r\n\r\n\r\n\r\n\r\n\r\n"));
    QCOMPARE(w->Table1.state(), table::State::Edit); // still editing
    QCOMPARE(current(*w, "VORNAME"), QStringLiteral("Eva"));
    QCOMPARE(clipboardCard()[exchange::Field::Vorname], QStringLiteral("Evalin"));
}

void TestClipboard::emptyTable()
{
    Environment env;
    makeTable(env.work.path(), {});
    auto w = env.start();
    w->inZwischenablagekopieren1Click();
    QCOMPARE(clipboardBytes(), QByteArray("\r\n\r\n \r\n \r\n \r\n\r\n\r\n\r\n\r\n\r\n\r\n"));
}

void TestClipboard::gridRowDraggedAsCardFile()
{
    Environment env;
    makeTable(env.work.path(),
              {{{"NAME", "Müller"}, {"VORNAME", "Jürgen"}, {"TEL", "089 123"}}, {{"NAME", "a/b"}}, {{"ORT", "Bonn"}}});
    auto w = env.start();
    const struct {
        long row;
        QString file;
    } cases[] = {{0, QStringLiteral("Adresse.vcf")}, // NAME order: the one without a name first
                 {1, QStringLiteral("a_b.vcf")},
                 {2, QStringLiteral("Jürgen Müller.vcf")}};
    QStringList paths;
    for (const auto& c : cases) {
        std::unique_ptr<QMimeData> mime(w->rowDragData(c.row));
        QCOMPARE(mime->urls().size(), 1);
        const QString path = mime->urls()[0].toLocalFile();
        QCOMPARE(QFileInfo(path).fileName(), c.file);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray card = f.readAll();
        QCOMPARE(card, mime->data(QStringLiteral("text/vcard")));
        const exchange::Source s = exchange::readVCardSource(card);
        QCOMPARE(s.addresses.size(), 1);
        QCOMPARE(s.addresses[0].address, exchange::addressOfRow(w->Table1, c.row));
        paths << path;
    }
    // Two drags of the same address never share a file.
    std::unique_ptr<QMimeData> again(w->rowDragData(2));
    QVERIFY(again->urls()[0].toLocalFile() != paths[2]);
    QCOMPARE(w->Table1.state(), table::State::Browse);
}

QTEST_MAIN(TestClipboard)
#include "test_clipboard.moc"
