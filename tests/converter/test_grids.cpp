// The converter's grids edit in place as the platform's data-aware grid
// does: typing opens a cell editor, Enter takes the text into the record,
// another row stores it, Esc drops it, Ctrl+Del deletes after a question.
#include "converter_support.h"

#include "widgets/platform.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolTip>

using namespace kt_test;
using Kind = widgets::ScriptedDialogs::Kind;

class TestGrids : public QObject {
    Q_OBJECT

private slots:
    void editsStoresAndDeletes();
    void downPastTheLastRowAppends();
    void nearestFormsInTheCellEditor();
};

namespace {

// Types text that QTest::keyClicks cannot (characters beyond Latin-1).
void type(QWidget* w, const QString& text)
{
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

} // namespace

void TestGrids::editsStoresAndDeletes()
{
    WorkDir dir;
    makeOldTable({{"Adler", "Ute", "Aachen"}, {"Becker", "Paul", "Bonn"}, {"Zander", "Eva", "Essen"}});
    makeNewTable();
    widgets::ScriptedDialogs dialogs;
    Program p;
    p.form1->show();
    widgets::DBGrid* grid = p.form1->DBGrid2;
    table::Table& t = p.form1->Table2;
    grid->setFocus();
    QCOMPARE(t.text("NAME"), std::string("Adler"));

    // Typing opens the editor with that character; Enter takes the text.
    QTest::keyClick(grid, 'A');
    auto* editor = grid->findChild<QLineEdit*>("InplaceEdit");
    QVERIFY(editor && editor->isVisible());
    QCOMPARE(editor->text(), QStringLiteral("A"));
    QTest::keyClicks(editor, "hrens");
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(t.state(), table::State::Edit);
    QCOMPARE(t.text("NAME"), std::string("Ahrens"));
    // Another row stores the record.
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(t.state(), table::State::Browse);
    Opened o = openAsMainProgram("Kontaktei.DBF");
    QCOMPARE(o.names, (std::vector<std::string>{"Ahrens", "Becker", "Zander"}));

    // Esc outside the editor drops the record's changes.
    QTest::keyClick(grid, Qt::Key_F2);
    editor = grid->findChild<QLineEdit*>("InplaceEdit");
    QVERIFY(editor);
    editor->setText("Brandt");
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(t.state(), table::State::Edit);
    QTest::keyClick(grid, Qt::Key_Escape);
    QCOMPARE(t.state(), table::State::Browse);
    QCOMPARE(t.text("NAME"), std::string("Becker"));

    // Ctrl+Del asks first; "Abbrechen" keeps the record, "OK" deletes it.
    dialogs.answer(false);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(dialogs.calls(Kind::Confirm).size(), 1);
    QCOMPARE(dialogs.calls(Kind::Confirm).front().text, QStringLiteral("Datensatz löschen?"));
    QCOMPARE(t.recordCount(), 3L);
    dialogs.answer(true);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(t.recordCount(), 2L);
    QCOMPARE(openAsMainProgram("Kontaktei.DBF").names, (std::vector<std::string>{"Ahrens", "Zander"}));
}

// Down on the last row adds a new record below it; left untouched, Down does
// nothing more and Up drops it; typed into, Down stores it and adds the next.
void TestGrids::downPastTheLastRowAppends()
{
    WorkDir dir;
    makeOldTable({{"Adler", "Ute", "Aachen"}, {"Becker", "Paul", "Bonn"}});
    makeNewTable();
    widgets::ScriptedDialogs dialogs;
    Program p;
    p.form1->show();
    widgets::DBGrid* grid = p.form1->DBGrid2;
    table::Table& t = p.form1->Table2;
    grid->setFocus();

    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(t.text("NAME"), std::string("Becker"));
    QCOMPARE(t.state(), table::State::Browse);
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(t.state(), table::State::Insert);
    QCOMPARE(t.currentRow(), 2L);
    QCOMPARE(grid->currentIndex().row(), 2);
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(t.state(), table::State::Insert);
    QCOMPARE(t.rowCount(), 3L);
    QTest::keyClick(grid, Qt::Key_Up);
    QCOMPARE(t.state(), table::State::Browse);
    QCOMPARE(t.rowCount(), 2L);
    QCOMPARE(t.text("NAME"), std::string("Becker"));

    // A name typed into the new row; Down stores it in its place and, being
    // stored as the last row, adds the next new record.
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, 'C');
    auto* editor = grid->findChild<QLineEdit*>("InplaceEdit");
    QVERIFY(editor);
    QTest::keyClicks(editor, "arl");
    QTest::keyClick(editor, Qt::Key_Down);
    QCOMPARE(t.recordCount(), 3L);
    QCOMPARE(t.state(), table::State::Insert);
    QTest::keyClick(grid, Qt::Key_Escape);
    QCOMPARE(t.state(), table::State::Browse);
    QCOMPARE(openAsMainProgram("Kontaktei.DBF").names, (std::vector<std::string>{"Adler", "Becker", "Carl"}));
    QCOMPARE(dialogs.unanswered(), 0);
}

// The cell editor takes what the table can hold as the edit boxes do: a
// letter without a Windows-1252 byte by its nearest form, told of beside the
// cell; one without any form is refused with a beep.
void TestGrids::nearestFormsInTheCellEditor()
{
    WorkDir dir;
    makeOldTable({{"Adler", "Ute", "Aachen"}});
    makeNewTable();
    widgets::ScriptedDialogs dialogs;
    int beeps = 0;
    widgets::setBeepHandler([&beeps] { ++beeps; });
    Program p;
    p.form1->show();
    widgets::DBGrid* grid = p.form1->DBGrid2;
    grid->setFocus();

    type(grid, QStringLiteral("Ω")); // opens no editor
    QCOMPARE(beeps, 1);
    QVERIFY(!grid->findChild<QLineEdit*>("InplaceEdit"));
    type(grid, QStringLiteral("Ł"));
    auto* editor = grid->findChild<QLineEdit*>("InplaceEdit");
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("L"));
    type(editor, QStringLiteral("ódźΩ"));
    QCOMPARE(editor->text(), QStringLiteral("Lódz"));
    QCOMPARE(beeps, 2);
    QCOMPARE(QToolTip::text(), QStringLiteral("Zeichen ersetzt: ź→z"));
    QTest::keyClick(editor, Qt::Key_Return);
    p.form1->Table2.checkBrowseMode();
    widgets::setBeepHandler({});
    const auto names = openAsMainProgram("Kontaktei.DBF").names;
    QCOMPARE(names.size(), size_t(1));
    QCOMPARE(QByteArray::fromStdString(names[0]), QByteArray("L\xF3"
                                                             "dz"));
}

QTEST_MAIN(TestGrids)
#include "test_grids.moc"
