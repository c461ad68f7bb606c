// Copying the current address to the clipboard: twelve lines of plain text
// from the edit boxes, CR LF between them and none after the last.
#include "app_support.h"

#include <QClipboard>
#include <QMimeData>
#include <QPlainTextEdit>

using namespace kt_test;

namespace {
QByteArray clipboardBytes()
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    return mime ? mime->data(QStringLiteral("text/plain")) : QByteArray();
}
} // namespace

class TestClipboard : public QObject {
    Q_OBJECT
private slots:
    void examples_data();
    void examples();
    void ctrlCInEditBoxCopiesUnsavedAddress();
    void emptyTable();
};

void TestClipboard::examples_data()
{
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("record");   // row in NAME order
    QTest::newRow("only NAME and ORT") << QStringLiteral("\r\n\r\nAdam \r\n \r\n Berlin"
                                                         "\r\n\r\n\r\n\r\n\r\n\r\n\r\n")
                                       << 0;
    QTest::newRow("full address")
        << QStringLiteral("Herrn\r\nDr.\r\nMüller Jürgen\r\nHauptstraße 12a\r\n80331 München\r\n"
                          "089 123\r\n0171 456\r\n089 789\r\n089 124\r\nj@example.de\r\n"
                          "Deutschland\r\n24.12.1960")
        << 1;
}

void TestClipboard::examples()
{
    QFETCH(QString, expected);
    QFETCH(int, record);
    Environment env;
    makeTable(env.work.path(),
              {{{"NAME", "Adam"}, {"ORT", "Berlin"}},
               {{"ANRED", "Herrn"}, {"ZUSATZ", "Dr."}, {"NAME", "Müller"}, {"VORNAME", "Jürgen"},
                {"STRASSE", "Hauptstraße"}, {"NR", "12a"}, {"PLZ", "80331"}, {"ORT", "München"},
                {"TEL", "089 123"}, {"HANDY", "0171 456"}, {"TELDIENST", "089 789"}, {"FAX", "089 124"},
                {"E_MAIL", "j@example.de"}, {"LAND", "Deutschland"}, {"GEBDAT", "24.12.1960"}}});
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
}

void TestClipboard::ctrlCInEditBoxCopiesUnsavedAddress()
{
    Environment env;
    makeTable(env.work.path(), {{{"NAME", "Adam"}, {"VORNAME", "Eva"}}});
    auto w = env.start();
    w->DBEdit2->setFocus();
    QTest::keyClick(w->DBEdit2, Qt::Key_End);
    QTest::keyClicks(w->DBEdit2, QStringLiteral("lin"));
    QTest::keyClick(w->DBEdit2, Qt::Key_Left, Qt::ShiftModifier);   // a selection in the box
    QTest::keyClick(w->DBEdit2, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("\r\n\r\nAdam Evalin\r\n \r\n \r\n\r\n\r\n\r\n\r\n\r\n\r\n"));
    QCOMPARE(w->Table1.state(), table::State::Edit);   // still editing
    QCOMPARE(current(*w, "VORNAME"), QStringLiteral("Eva"));
}

void TestClipboard::emptyTable()
{
    Environment env;
    makeTable(env.work.path(), {});
    auto w = env.start();
    w->inZwischenablagekopieren1Click();
    QCOMPARE(clipboardBytes(), QByteArray("\r\n\r\n \r\n \r\n \r\n\r\n\r\n\r\n\r\n\r\n\r\n"));
}

QTEST_MAIN(TestClipboard)
#include "test_clipboard.moc"
