// Record editing in the edit panel: locking while typing, Enter and Esc, the
// postcode jump, insert and delete, a store the table refuses, and the
// birthday's own check with the box's label in its messages.
#include "app/birthday.h"
#include "app_support.h"

#include "table/error.h"

#include <QClipboard>

using namespace kt_test;

namespace {
// Three records in this order: Adam has a five-digit postcode and a town, Meier has the four-digit
// postcode 2000, and Zeller has neither, which is what the postcode and position tests rely on.
const std::vector<Record> kPeople{
    {{"ANRED", "Herr"}, {"NAME", "Adam"}, {"VORNAME", "Eva"}, {"PLZ", "10115"}, {"ORT", "Berlin"}},
    {{"NAME", "Meier"}, {"VORNAME", "Hans"}, {"PLZ", "2000"}},
    {{"NAME", "Zeller"}, {"VORNAME", "Udo"}},
};
} // namespace

// Every slot runs on its own environment and main form, built in init and dropped in cleanup, so
// edits never carry over from one test to the next.
class TestEditing : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void typingLocksAndEnterStores();
    void escWithoutChange();
    void postcodeJump();
    void insertByMenuAndStatus();
    void deleteRefusedAndConfirmed();
    void deleteInEmptyTableIsRefused();
    void invalidBirthdayStaysInEdit();
    void twoDigitBirthdayYears();
    void birthdayNamesTheLabel_data();
    void birthdayNamesTheLabel();
    void jumpsIntoABoxSelectItsText();
    void tabOrderWrapsAround();
    void navigatorMoveWhileEditingStores();
    void replacedCharactersAreNotedInTheStatusBar();

private:
    std::unique_ptr<Environment> env;
    // The form under test; cleanup resets it before the environment it was started with.
    std::unique_ptr<TForm1> w;
};

void TestEditing::init()
{
    // restart builds both members around a table of the three kPeople records; the check stops a
    // slot from running against a table that failed to open.
    restart(env, w, kPeople);
    QVERIFY(w->Table1.isOpen());
}

void TestEditing::cleanup()
{
    // The form goes first, while the environment it was built in still exists.
    w.reset();
    env.reset();
}

void TestEditing::typingLocksAndEnterStores()
{
    // Down in the search box moves to the second record, which is why the status reads 2/3 below.
    QTest::keyClick(w->Edit1, Qt::Key_Down); // Meier
    w->DBEdit2->setFocus();
    QTest::keyClick(w->DBEdit2, Qt::Key_End);
    QTest::keyClicks(w->DBEdit2, QStringLiteral("-Peter"));
    QCOMPARE(w->Table1.state(), table::State::Edit);
    QCOMPARE(QApplication::focusWidget(), w->DBEdit2); // stays in the box
    // QTRY polls, since the search box need not be disabled yet when the key events return; typing
    // alone has already put the table into Edit.
    QTRY_VERIFY(!w->Edit1->isEnabled());
    QVERIFY(!w->DBGrid1->isEnabled());
    QCOMPARE(status(*w), QStringLiteral("2/3"));

    // Return stores the appended text, unlocks the search box and grid, and hands the focus back
    // to the search box.
    QTest::keyClick(w->DBEdit2, Qt::Key_Return);
    QCOMPARE(w->Table1.state(), table::State::Browse);
    QCOMPARE(current(*w, "VORNAME"), QStringLiteral("Hans-Peter"));
    QVERIFY(w->Edit1->isEnabled());
    QVERIFY(w->DBGrid1->isEnabled());
    QCOMPARE(QApplication::focusWidget(), w->Edit1);

    // A second Enter right after storing does nothing.
    QTest::keyClick(w->DBEdit2, Qt::Key_Return);
    // The second Enter neither reopens the record nor raises a dialog.
    QCOMPARE(w->Table1.state(), table::State::Browse);
    QCOMPARE(current(*w, "VORNAME"), QStringLiteral("Hans-Peter"));
    QVERIFY(env->dialogs.calls().isEmpty());
}

void TestEditing::escWithoutChange()
{
    w->DBEdit1->setFocus();
    // Esc without a change still ends in Browse and moves the focus to the search box.
    QTest::keyClick(w->DBEdit1, Qt::Key_Escape);
    QCOMPARE(w->Table1.state(), table::State::Browse);
    QCOMPARE(QApplication::focusWidget(), w->Edit1);
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Adam"));

    // With a change, Esc drops it.
    w->DBEdit1->setFocus();
    // One typed letter; Esc must restore both the stored name and the box's text.
    QTest::keyClicks(w->DBEdit1, QStringLiteral("x"));
    QTest::keyClick(w->DBEdit1, Qt::Key_Escape);
    QCOMPARE(w->Table1.state(), table::State::Browse);
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Adam"));
    QCOMPARE(w->DBEdit1->text(), QStringLiteral("Adam"));
    QVERIFY(w->Edit1->isEnabled());
}

void TestEditing::postcodeJump()
{
    // Showing a record with five digits (Adam) moves nothing.
    QTest::keyClick(w->Edit1, Qt::Key_Down); // Meier, PLZ 2000
    w->DBEdit5->setFocus();
    // A record shown with five digits while the postcode box has the focus leaves the focus there:
    // only typing triggers the jump.
    w->Edit1->setText(QStringLiteral("ad"));
    QCOMPARE(w->DBEdit5->text(), QStringLiteral("10115"));
    QCOMPARE(QApplication::focusWidget(), w->DBEdit5);
    w->Edit1->setText(QStringLiteral("mei"));
    w->DBEdit5->setFocus();
    QTest::keyClick(w->DBEdit5, Qt::Key_End);
    // The four backspaces clear "2000"; four new digits keep the focus, and the fifth moves it on
    // to the town box.
    for (int i = 0; i < 4; ++i) QTest::keyClick(w->DBEdit5, Qt::Key_Backspace);
    QTest::keyClicks(w->DBEdit5, QStringLiteral("1234"));
    QCOMPARE(QApplication::focusWidget(), w->DBEdit5);
    QTest::keyClicks(w->DBEdit5, QStringLiteral("5"));
    QCOMPARE(QApplication::focusWidget(), w->DBEdit6);
    QTest::keyClicks(w->DBEdit6, QStringLiteral("Bonn"));
    // Keypad Enter stores just as Return does.
    QTest::keyClick(w->DBEdit6, Qt::Key_Enter);
    QCOMPARE(current(*w, "PLZ"), QStringLiteral("12345"));
    QCOMPARE(current(*w, "ORT"), QStringLiteral("Bonn"));
}

void TestEditing::insertByMenuAndStatus()
{
    action(*w, "Datensatzeinfgen1")->trigger();
    // The menu item starts an insert in the salutation box, and the status shows -1 as the
    // position of the unstored record.
    QCOMPARE(w->Table1.state(), table::State::Insert);
    QCOMPARE(QApplication::focusWidget(), w->DBEdit7);
    QVERIFY(!w->Edit1->isEnabled());
    QTRY_COMPARE(status(*w), QStringLiteral("-1/3"));
    // The typical entry: salutation, Tab, addition, Tab, name ..., Enter.
    QTest::keyClicks(w->DBEdit7, QStringLiteral("Frau"));
    // Tab goes from the salutation to the addition box and then to the name box.
    QTest::keyClick(w->DBEdit7, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w->DBEdit11);
    QTest::keyClick(w->DBEdit11, Qt::Key_Tab);
    QTest::keyClicks(w->DBEdit1, QStringLiteral("Bauer"));
    QTest::keyClick(w->DBEdit1, Qt::Key_Return);
    QCOMPARE(w->Table1.state(), table::State::Browse);
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Bauer"));
    QCOMPARE(current(*w, "ANRED"), QStringLiteral("Frau"));
    // Once stored, the new record counts as the fourth of four.
    QTRY_COMPARE(status(*w), QStringLiteral("4/4"));
    QCOMPARE(QApplication::focusWidget(), w->Edit1);
}

void TestEditing::deleteRefusedAndConfirmed()
{
    QTest::keyClick(w->Edit1, Qt::Key_Down); // Meier
    // The scripted answer refuses the confirmation, so the count stays at 3 and Meier stays
    // current.
    env->dialogs.answer(false);
    action(*w, "Datensatzlschen1")->trigger();
    QCOMPARE(w->Table1.recordCount(), 3L);
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Meier"));
    QCOMPARE(QApplication::focusWidget(), w->Edit1);

    env->dialogs.answer(true);
    w->DBGrid1->setFocus();
    // Delete in the grid asks again; this time Meier goes and the following record, Zeller,
    // becomes current.
    QTest::keyClick(w->DBGrid1, Qt::Key_Delete);
    QCOMPARE(w->Table1.recordCount(), 2L);
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Zeller"));
    QCOMPARE(QApplication::focusWidget(), w->Edit1);
    // One confirmation per attempt: the refused one and the accepted one.
    QCOMPARE(env->dialogs.calls(widgets::ScriptedDialogs::Kind::Confirm).size(), 2);
}

void TestEditing::deleteInEmptyTableIsRefused()
{
    restart(env, w, {});
    QVERIFY(w->Table1.isOpen());
    tick(*w);
    env->dialogs.answer(true);
    // Even with a yes scripted, an empty table gives one error dialog and deletes nothing.
    QTest::keyClick(w->Edit1, Qt::Key_Delete);
    QCOMPARE(env->dialogs.calls(widgets::ScriptedDialogs::Kind::Error).size(), 1);
    QCOMPARE(w->Table1.recordCount(), 0L);
}

void TestEditing::invalidBirthdayStaysInEdit()
{
    w->DBEdit8->setFocus();
    QTest::keyClicks(w->DBEdit8, QStringLiteral("31.02.1990"));
    QTRY_VERIFY(!w->Edit1->isEnabled());
    // 31 February does not exist, so Return raises one error and the record stays in Edit, with
    // the focus in the box and the search box still locked.
    QTest::keyClick(w->DBEdit8, Qt::Key_Return);
    const auto errors = env->dialogs.calls(widgets::ScriptedDialogs::Kind::Error);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(w->Table1.state(), table::State::Edit);
    QCOMPARE(QApplication::focusWidget(), w->DBEdit8);
    QVERIFY(!w->Edit1->isEnabled());

    // Esc drops the change; a valid date is stored.
    QTest::keyClick(w->DBEdit8, Qt::Key_Escape);
    QCOMPARE(w->Table1.state(), table::State::Browse);
    w->DBEdit8->setFocus();
    // 29 February 2000 is a real leap day and is stored.
    QTest::keyClicks(w->DBEdit8, QStringLiteral("29.02.2000"));
    QTest::keyClick(w->DBEdit8, Qt::Key_Return);
    QCOMPARE(w->Table1.state(), table::State::Browse);
    QCOMPARE(current(*w, "GEBDAT"), QStringLiteral("29.02.2000"));
}

void TestEditing::twoDigitBirthdayYears()
{
    struct Case {
        const char* typed;
        const char* stored;
    };
    // In the past whatever today is: 1965, and 2003 from 2004 on.
    for (const Case& c : {Case{"1.2.65", "01.02.1965"}, Case{"01.02.03", "01.02.2003"}}) {
        w->DBEdit8->setFocus();
        QTest::keyClicks(w->DBEdit8, QString::fromLatin1(c.typed));
        QTest::keyClick(w->DBEdit8, Qt::Key_Return);
        QCOMPARE(w->Table1.state(), table::State::Browse);
        QCOMPARE(current(*w, "GEBDAT"), QString::fromLatin1(c.stored));
        QCOMPARE(w->DBEdit8->text(), QString::fromLatin1(c.stored));
    }
    // What is no date at all is refused with the table's message, quoting
    // what was typed.
    w->DBEdit8->setFocus();
    // "x5" makes no year, so the table's own message quotes the text as typed.
    QTest::keyClicks(w->DBEdit8, QStringLiteral("1.2.x5"));
    QTest::keyClick(w->DBEdit8, Qt::Key_Return);
    const auto errors = env->dialogs.calls(widgets::ScriptedDialogs::Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].text.contains(QStringLiteral("„1.2.x5“ ist kein gültiges Datum")), qPrintable(errors[0].text));
    QCOMPARE(w->Table1.state(), table::State::Edit);
    // Esc drops the bad text and brings back 01.02.2003 from the loop's last case.
    QTest::keyClick(w->DBEdit8, Qt::Key_Escape);
    QCOMPARE(current(*w, "GEBDAT"), QStringLiteral("01.02.2003"));
}

void TestEditing::birthdayNamesTheLabel_data()
{
    QTest::addColumn<QString>("typed");
    // An empty message means the row expects the date to be stored without any error.
    QTest::addColumn<QString>("error"); // empty: stored
    QTest::newRow("no such day") << "31.02.1990"
                                 << "„31.02.1990“ ist kein gültiges Datum für das Feld Geburtstag. Bitte das "
                                    "Datum als TT.MM.JJJJ eingeben oder das Feld leer lassen.";
    // With today fixed at 15.06.2020, this date is one day in the future.
    QTest::newRow("tomorrow") << "16.06.2020"
                              << "Der Geburtstag 16.06.2020 liegt in der Zukunft. Bitte ein Datum bis heute "
                                 "eingeben oder das Feld leer lassen.";
    QTest::newRow("far ahead") << "1.1.2999"
                               << "Der Geburtstag 01.01.2999 liegt in der Zukunft.";
    // Today itself and a date long past are both accepted.
    QTest::newRow("today") << "15.06.2020" << QString();
    QTest::newRow("long ago") << "1.6.1901" << QString();
}

void TestEditing::birthdayNamesTheLabel()
{
    QFETCH(QString, typed);
    QFETCH(QString, error);
    // The check's clock is pinned to 15.06.2020, so the rows give the same result on any day.
    w->birthdayCheck->today = [] { return QDate(2020, 6, 15); };
    w->DBEdit8->setFocus();
    QTest::keyClicks(w->DBEdit8, typed);
    QTest::keyClick(w->DBEdit8, Qt::Key_Return);
    const auto errors = env->dialogs.calls(widgets::ScriptedDialogs::Kind::Error);
    if (error.isEmpty()) {
        QCOMPARE(errors.size(), 0);
        QCOMPARE(w->Table1.state(), table::State::Browse);
        return;
    }
    QCOMPARE(errors.size(), 1);
    // startsWith lets a row give just the beginning of the message; it must name the box's label,
    // never the field name.
    QVERIFY2(errors[0].text.startsWith(error), qPrintable(errors[0].text));
    QVERIFY(!errors[0].text.contains(QStringLiteral("GEBDAT")));
    // Nothing stored; the record stays in edit with the box in the focus.
    QCOMPARE(w->Table1.state(), table::State::Edit);
    QCOMPARE(QApplication::focusWidget(), w->DBEdit8);
    // A move, which stores first, is refused as well; Esc drops the change.
    QVERIFY_THROWS_EXCEPTION(table::TableError, w->Table1.next());
    QCOMPARE(w->Table1.state(), table::State::Edit);
    QTest::keyClick(w->DBEdit8, Qt::Key_Escape);
    QCOMPARE(w->Table1.state(), table::State::Browse);
    // Adam had no birthday, so after Esc the field is empty again.
    QCOMPARE(current(*w, "GEBDAT"), QString());
}

// A box the program or Tab moves the focus into selects its text, so typing
// replaces it; a click leaves the caret where it was put.
void TestEditing::jumpsIntoABoxSelectItsText()
{
    // Adam: PLZ 10115, Berlin. The postcode jump lands in a selected town.
    w->DBEdit5->setFocus();
    // A focus set by the program selects the whole postcode.
    QCOMPARE(w->DBEdit5->selectedText(), QStringLiteral("10115"));
    // The typing replaces the selection, and the fifth digit jumps into the town box with "Berlin"
    // selected.
    QTest::keyClicks(w->DBEdit5, QStringLiteral("12345"));
    QCOMPARE(QApplication::focusWidget(), w->DBEdit6);
    QCOMPARE(w->DBEdit6->selectedText(), QStringLiteral("Berlin"));
    // Key_unknown with the character as text types letters such as ü that have no key code.
    for (QChar c : QStringLiteral("Zürich")) // beyond what keyClicks can type
        QTest::sendKeyEvent(QTest::Click, w->DBEdit6, Qt::Key_unknown, QString(c), Qt::NoModifier);
    // Tab into the next box: its text is selected too.
    QTest::keyClick(w->DBEdit6, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(w->DBEdit5->selectedText(), QStringLiteral("12345"));
    // Return stores both boxes in one go.
    QTest::keyClick(w->DBEdit5, Qt::Key_Return);
    QCOMPARE(current(*w, "PLZ"), QStringLiteral("12345"));
    QCOMPARE(current(*w, "ORT"), QStringLiteral("Zürich"));

    // The navigator's edit button into "Anrede:".
    w->DBNavigator1->btnClick(widgets::DBNavigator::Edit);
    // The navigator's edit button puts the focus into the salutation box.
    QCOMPARE(QApplication::focusWidget(), w->DBEdit7);
    QTest::keyClicks(w->DBEdit7, QStringLiteral("Frau"));
    QTest::keyClick(w->DBEdit7, Qt::Key_Return);
    QCOMPARE(current(*w, "ANRED"), QStringLiteral("Frau"));

    // A click puts the caret, selecting nothing.
    const QPoint inside(w->DBEdit2->width() - 4, w->DBEdit2->height() / 2);
    QTest::mouseClick(w->DBEdit2, Qt::LeftButton, {}, inside);
    QCOMPARE(QApplication::focusWidget(), w->DBEdit2);
    QVERIFY(!w->DBEdit2->hasSelectedText());
}

void TestEditing::tabOrderWrapsAround()
{
    // The expected Tab cycle, starting at the salutation box.
    const std::array<widgets::DBEdit*, 15> order{
        w->DBEdit7, w->DBEdit11, w->DBEdit1,  w->DBEdit2,  w->DBEdit3,  w->DBEdit4,  w->DBEdit5, w->DBEdit6,
        w->DBEdit9, w->DBEdit13, w->DBEdit15, w->DBEdit12, w->DBEdit14, w->DBEdit10, w->DBEdit8,
    };
    w->DBEdit7->setFocus();
    for (int i = 1; i <= 15; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // i % 15 makes the fifteenth Tab wrap back to order[0], the salutation box.
        QCOMPARE(QApplication::focusWidget(), order[i % 15]);
    }
    // Shift+Tab from the first box wraps back to the last, the birthday box.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), w->DBEdit8);
}

void TestEditing::navigatorMoveWhileEditingStores()
{
    w->DBEdit1->setFocus();
    QTest::keyClick(w->DBEdit1, Qt::Key_End);
    QTest::keyClicks(w->DBEdit1, QStringLiteral("i"));
    // Moving to the last record while editing stores "Adami" first, then leaves the table in
    // Browse with the focus in the search box.
    w->DBNavigator1->btnClick(widgets::DBNavigator::Last);
    QCOMPARE(w->Table1.state(), table::State::Browse);
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Zeller"));
    QVERIFY(w->Edit1->isEnabled());
    QCOMPARE(QApplication::focusWidget(), w->Edit1);
    w->DBNavigator1->btnClick(widgets::DBNavigator::First);
    // Back at the first record, the appended letter shows that the edit was stored.
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Adami"));
    // The navigator's edit button locks and puts the focus into "Anrede:".
    w->DBNavigator1->btnClick(widgets::DBNavigator::Edit);
    QCOMPARE(w->Table1.state(), table::State::Edit);
    QCOMPARE(QApplication::focusWidget(), w->DBEdit7);
    QVERIFY(!w->Edit1->isEnabled());
}

// A pasted town the table cannot hold letter for letter comes in by its
// nearest form, and the status bar says what was replaced.
void TestEditing::replacedCharactersAreNotedInTheStatusBar()
{
    auto* note = w->findChild<QLabel*>(QStringLiteral("StatusPanel3"));
    // The note panel exists and starts out empty.
    QVERIFY(note);
    QCOMPARE(note->text(), QString());
    QGuiApplication::clipboard()->setText(QStringLiteral("Łódź"));
    w->DBEdit6->setFocus(); // ORT
    w->DBEdit6->selectAll();
    QTest::keyClick(w->DBEdit6, Qt::Key_V, Qt::ControlModifier);
    // Ł and ź come in as L and z, while ó is kept.
    QCOMPARE(w->DBEdit6->text(), QStringLiteral("Lódz"));
    // The note lists each replaced character with its replacement.
    QCOMPARE(note->text(), QStringLiteral("Zeichen ersetzt: Ł→L, ź→z"));
    QTest::keyClick(w->DBEdit6, Qt::Key_Return);
    QCOMPARE(current(*w, "ORT"), QStringLiteral("Lódz"));
    // The record position stays beside it.
    QTRY_COMPARE(status(*w), QStringLiteral("1/3"));
    QVERIFY(w->statusPanels[0]->isVisible());
}

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestEditing)
#include "test_editing.moc"
