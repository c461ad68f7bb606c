// The search line: incremental search, choosing the search field by key and
// tool button, the record keys of the search entry and the grid, and the
// lock while a record is edited.
#include "app_support.h"

#include <QClipboard>
#include <QImage>

#include <QToolButton>
#include <cmath>

using namespace kt_test;

namespace {
// NAME order: Adam, Meier, Meyer, Zeller. TEL order: Zeller, Meyer, Adam, Meier.
const std::vector<Record> kPeople{
    {{"NAME", "Meyer"}, {"VORNAME", "Max"}, {"TEL", "0201"}, {"ORT", "Essen"}},
    {{"NAME", "Adam"}, {"VORNAME", "Eva"}, {"TEL", "0301"}, {"ORT", "Berlin"}},
    {{"NAME", "Meier"}, {"VORNAME", "Hans"}, {"TEL", "0401"}, {"ORT", "Hamburg"}},
    {{"NAME", "Zeller"}, {"VORNAME", "Udo"}, {"TEL", "0101"}, {"ORT", "Aachen"}},
};
} // namespace

// Each slot is one Qt Test case; init and cleanup run around every one of them, so each case
// starts from the four records of kPeople in a fresh window.
class TestSearch : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void typingFindsByPrefix();
    void lettersTheTableCannotHoldAreSoughtByTheirNearestForm();
    void searchFieldWithText();
    void searchFieldWithEmptyEntryKeepsRecord();
    void everySearchFieldByKeyAndButton();
    void entfInSearchEntryAsksToDelete();
    void shiftEinfgStartsNewRecord();
    void cursorKeysFromGridAndSearchEntry();
    void f2WhileEditingStoresAndStaysLocked();
    void lockedSearchTextIsReadable();

private:
    // Owned here and released in cleanup, after the window.
    std::unique_ptr<Environment> env;
    std::unique_ptr<TForm1> w;
};

void TestSearch::init()
{
    // Rebuilds the table from kPeople and starts a new window, so no case sees another's edits,
    // deletions or search field.
    restart(env, w, kPeople);
    QVERIFY(w->Table1.isOpen());
}

void TestSearch::cleanup()
{
    // The window goes first because it was started inside the environment released on the next
    // line.
    w.reset();
    env.reset();
}

void TestSearch::typingFindsByPrefix()
{
    // In NAME order the first name beginning with "me" is Meier, not Meyer.
    QTest::keyClicks(w->Edit1, QStringLiteral("me"));
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Meier")); // before Meyer
    QTest::keyClicks(w->Edit1, QStringLiteral("y"));
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Meyer"));
    // Column 2 of the grid on the table's current row must show the same record, so the grid
    // follows the search.
    QCOMPARE(w->DBGrid1->tableModel()->index(w->Table1.currentRow(), 2).data().toString(), QStringLiteral("Meyer"));
    // A letter that no name continues leaves the record and the text.
    QTest::keyClicks(w->Edit1, QStringLiteral("q"));
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Meyer"));
    QCOMPARE(w->Edit1->text(), QStringLiteral("meyq"));
    // Case does not matter; deleting the whole text shows the first record.
    for (int i = 0; i < 4; ++i) QTest::keyClick(w->Edit1, Qt::Key_Backspace);
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Adam"));
    QTest::keyClicks(w->Edit1, QStringLiteral("ZEL"));
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Zeller"));
    // Neither a miss nor an empty entry may open any dialog.
    QVERIFY(env->dialogs.calls().isEmpty());
}

void TestSearch::lettersTheTableCannotHoldAreSoughtByTheirNearestForm()
{
    // Stored as an edit box stores "Łódź".
    w->Table1.insert();
    // The literal is split so the hex escape ends before "dz"; otherwise the escape would also
    // take the hex digit d.
    w->Table1.setText(w->Table1.fieldIndex("NAME"), "L\xF3"
                                                    "dz");
    w->Table1.post();
    w->Table1.first();
    w->Edit1->setText(QStringLiteral("Łód")); // as typed: the key simulation knows no Ł
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Lódz"));
}

void TestSearch::searchFieldWithText()
{
    QTest::keyClicks(w->Edit1, QStringLiteral("mey"));
    // F4 switches to TEL. Because the entry held text, it is cleared and the cursor goes to the
    // first TEL record.
    QTest::keyClick(w->Edit1, Qt::Key_F4);
    QCOMPARE(w->Label2->text(), QStringLiteral("Telefon-Nr.:"));
    QCOMPARE(w->Edit1->text(), QString());
    QCOMPARE(w->Table1.indexName(), std::string("TEL.NDX"));
    QCOMPARE(w->searchField(), std::string("TEL"));
    QVERIFY(action(*w, "Telefon2")->isChecked());
    QVERIFY(!action(*w, "Name2")->isChecked());
    // The first record of the TEL order.
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Zeller"));
    QCOMPARE(w->Table1.currentRow(), 0);
    QCOMPARE(QApplication::focusWidget(), w->Edit1);
    // In TEL order "03" first matches 0301, Adam.
    QTest::keyClicks(w->Edit1, QStringLiteral("03"));
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Adam"));
}

void TestSearch::searchFieldWithEmptyEntryKeepsRecord()
{
    // Down in the empty entry moves from Adam to the next NAME record, Meier.
    QTest::keyClick(w->Edit1, Qt::Key_Down);
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Meier"));
    QTest::keyClick(w->Edit1, Qt::Key_F4);
    // Still Meier, now at its place in the TEL order.
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Meier"));
    // In TEL order (0101 Zeller, 0201 Meyer, 0301 Adam, 0401 Meier) Meier sits at row 3.
    QCOMPARE(w->Table1.currentRow(), 3);
    QCOMPARE(w->Label2->text(), QStringLiteral("Telefon-Nr.:"));
    // Choosing the same field again changes nothing either.
    QTest::keyClick(w->Edit1, Qt::Key_F4);
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Meier"));
}

void TestSearch::everySearchFieldByKeyAndButton()
{
    // One row per search field: its function key, the object name of its tool button, the label
    // text, the index file and the field name.
    struct Case {
        Qt::Key key;
        const char* button;
        const char* label;
        const char* index;
        const char* field;
    };
    const Case cases[] = {
        {Qt::Key_F1, "ToolButton13", "Name:", "NAME.NDX", "NAME"},
        {Qt::Key_F2, "ToolButton14", "Vorname:", "VORNAME.NDX", "VORNAME"},
        {Qt::Key_F3, "ToolButton16", "Ort:", "ORT.NDX", "ORT"},
        {Qt::Key_F4, "ToolButton17", "Telefon-Nr.:", "TEL.NDX", "TEL"},
        {Qt::Key_F5, "ToolButton18", "Handy-Nr.:", "HANDY.NDX", "HANDY"},
        {Qt::Key_F6, "ToolButton19", "FAX-Nr.:", "FAX.NDX", "FAX"},
        {Qt::Key_F7, "ToolButton20", "Dienst-Telefon:", "TELDIENST.NDX", "TELDIENST"},
        {Qt::Key_F8, "ToolButton21", "E-Mail:", "E_MAIL.NDX", "E_MAIL"},
        {Qt::Key_F9, "ToolButton22", "Zusatz:", "ZUSATZ.NDX", "ZUSATZ"},
        {Qt::Key_F10, "ToolButton23", "Land:", "LAND.NDX", "LAND"},
    };
    for (const Case& c : cases) {
        // The key from an edit box, the tool button from the grid's side.
        QTest::keyClick(w->DBEdit3, Qt::Key_F1);
        QTest::keyClick(w->DBEdit3, c.key);
        QCOMPARE(w->Label2->text(), QString::fromUtf8(c.label));
        QCOMPARE(w->Table1.indexName(), std::string(c.index));
        QCOMPARE(w->searchField(), std::string(c.field));
        // Back to NAME before the button, so the click itself must set the label and the index
        // again.
        w->Name2Click();
        w->findChild<QToolButton*>(QString::fromLatin1(c.button))->click();
        QCOMPARE(w->Label2->text(), QString::fromUtf8(c.label));
        QCOMPARE(w->Table1.indexName(), std::string(c.index));
    }
    // Under ORT, "ham" finds Hamburg, the town of the Meier record.
    QTest::keyClick(w->Edit1, Qt::Key_F3);
    QTest::keyClicks(w->Edit1, QStringLiteral("ham"));
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Meier"));
}

void TestSearch::entfInSearchEntryAsksToDelete()
{
    QTest::keyClicks(w->Edit1, QStringLiteral("me"));
    // The scripted answer is queued before the key that asks for it.
    env->dialogs.answer(false);
    QTest::keyClick(w->Edit1, Qt::Key_Delete);
    const auto asked = env->dialogs.calls(widgets::ScriptedDialogs::Kind::Confirm);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].text, QStringLiteral("Datensatz löschen?"));
    // After a "no" all four records stay, and Delete has not removed a character from the entry.
    QCOMPARE(w->Table1.recordCount(), 4L);
    QCOMPARE(w->Edit1->text(), QStringLiteral("me")); // no character deleted
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Meier"));

    env->dialogs.answer(true);
    // Shift+Delete asks in the same way; after "yes" the record that follows Meier in NAME order,
    // Meyer, becomes current.
    QTest::keyClick(w->Edit1, Qt::Key_Delete, Qt::ShiftModifier);
    QCOMPARE(w->Table1.recordCount(), 3L);
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Meyer"));
    QCOMPARE(w->Edit1->text(), QStringLiteral("me"));
    QCOMPARE(QApplication::focusWidget(), w->Edit1);
}

void TestSearch::shiftEinfgStartsNewRecord()
{
    // With a name in the clipboard, a paste by Shift+Insert would show in the entry.
    QGuiApplication::clipboard()->setText(QStringLiteral("Zeller"));
    QTest::keyClick(w->Edit1, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(w->Edit1->text(), QString()); // nothing pasted
    QCOMPARE(w->Table1.state(), table::State::Insert);
    QCOMPARE(QApplication::focusWidget(), w->DBEdit7);
    QVERIFY(!w->Edit1->isEnabled());
    QVERIFY(!w->DBGrid1->isEnabled());
    // QTRY polls because the status line is updated later.
    QTRY_COMPARE(status(*w), QStringLiteral("-1/4"));
    // Einfg in the grid while a record is shown does the same.
    QTest::keyClick(w->DBEdit7, Qt::Key_Escape);
    QCOMPARE(w->Table1.state(), table::State::Browse);
    w->DBGrid1->setFocus();
    QTest::keyClick(w->DBGrid1, Qt::Key_Insert);
    QCOMPARE(w->Table1.state(), table::State::Insert);
    QCOMPARE(QApplication::focusWidget(), w->DBEdit7);
}

void TestSearch::cursorKeysFromGridAndSearchEntry()
{
    w->DBGrid1->setFocus();
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Adam"));
    // Down in the grid moves the record and sends focus back to the search entry.
    QTest::keyClick(w->DBGrid1, Qt::Key_Down);
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Meier"));
    QCOMPARE(QApplication::focusWidget(), w->Edit1);
    QTest::keyClicks(w->Edit1, QStringLiteral("x"));
    // Down with Shift and Ctrl still steps one record and leaves the typed text.
    QTest::keyClick(w->Edit1, Qt::Key_Down, Qt::ShiftModifier | Qt::ControlModifier);
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Meyer"));
    QCOMPARE(w->Edit1->text(), QStringLiteral("x"));
    QTest::keyClick(w->Edit1, Qt::Key_Up, Qt::AltModifier);
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Meier"));
    // Alt+Up moves back without selecting any text in the entry.
    QCOMPARE(w->Edit1->selectedText(), QString());
}

void TestSearch::f2WhileEditingStoresAndStaysLocked()
{
    w->DBEdit1->setFocus();
    QTest::keyClick(w->DBEdit1, Qt::Key_End);
    // End then "s" turns Adam into Adams and puts the table into Edit.
    QTest::keyClicks(w->DBEdit1, QStringLiteral("s"));
    QCOMPARE(w->Table1.state(), table::State::Edit);
    // The lock is set by a timer, so the check polls until it is in place.
    QTRY_VERIFY(!w->Edit1->isEnabled()); // the next timer tick
    QVERIFY(!w->DBGrid1->isEnabled());
    // A locked entry has a silver base colour.
    QCOMPARE(w->Edit1->palette().color(QPalette::Base), QColor(0xC0, 0xC0, 0xC0));

    // F2 stores the edit and switches to VORNAME. Focus stays in the field, so the lock stays.
    QTest::keyClick(w->DBEdit1, Qt::Key_F2);
    QCOMPARE(w->Table1.state(), table::State::Browse);
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Adams")); // stored
    QCOMPARE(w->Table1.indexName(), std::string("VORNAME.NDX"));
    QCOMPARE(w->Label2->text(), QStringLiteral("Vorname:"));
    QTRY_VERIFY(!w->Edit1->isEnabled());
    QCOMPARE(QApplication::focusWidget(), w->DBEdit1);

    // Escape in browse state releases the lock and sends focus back to the search entry.
    QTest::keyClick(w->DBEdit1, Qt::Key_Escape);
    QVERIFY(w->Edit1->isEnabled());
    QVERIFY(w->DBGrid1->isEnabled());
    QCOMPARE(QApplication::focusWidget(), w->Edit1);
    QVERIFY(w->Edit1->palette().color(QPalette::Base) != QColor(0xC0, 0xC0, 0xC0));
    // Under VORNAME, "ev" finds Eva, whose record now has NAME Adams.
    QTest::keyClicks(w->Edit1, QStringLiteral("ev"));
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Adams"));
}

namespace {
// Relative luminance and contrast ratio as the web's accessibility
// guidelines define them; 4.5 is their minimum for normal text.
double luminance(QColor c)
{
    // Linear below the threshold, a power curve above it. For 0xC0, 192/255 ≈ 0.753 gives about
    // 0.527.
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double contrast(QColor a, QColor b)
{
    const double la = luminance(a), lb = luminance(b);
    // Black on silver gives (0.527+0.05)/(0+0.05) ≈ 11.5. To reach 4.5 on silver, the text
    // luminance must be at most about 0.078.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
} // namespace

// The locked entry keeps its silver background, and its text as drawn stands
// out from it.
void TestSearch::lockedSearchTextIsReadable()
{
    // Wide capitals put dark pixels into the left half that is scanned below.
    QTest::keyClicks(w->Edit1, QStringLiteral("MMM"));
    w->DBEdit2->setFocus();
    // Typing in a record field starts an edit, which locks the search entry on the next tick.
    QTest::keyClicks(w->DBEdit2, QStringLiteral("x"));
    QTRY_VERIFY(!w->Edit1->isEnabled());
    const QImage shot = w->Edit1->grab().toImage();
    // The point six pixels from the right edge at mid height lies past the short text, so it shows
    // the bare background.
    const QColor background = shot.pixelColor(shot.width() - 6, shot.height() / 2);
    QCOMPARE(background, QColor(0xC0, 0xC0, 0xC0));
    // Starting from the background means that, if the scan finds nothing darker, the ratio is 1
    // and the check fails.
    QColor darkest = background;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 2; x < shot.width() / 2; ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Rows within three pixels of the top or bottom, and the first two columns, are
            // skipped, so the frame is not taken for text.
            if (luminance(c) < luminance(darkest) && y > 2 && y < shot.height() - 3) darkest = c;
        }
    // The message names both colours in hex for a failed run.
    QVERIFY2(contrast(darkest, background) >= 4.5,
             qPrintable(QStringLiteral("text %1 on %2").arg(darkest.name(), background.name())));
}

QTEST_MAIN(TestSearch)
#include "test_search.moc"
