// The data-aware controls over a small table: edit boxes, grid, navigator
// and label following the data source.
#include "widgets/codec.h"
#include "widgets/datasource.h"
#include "widgets/dbedit.h"
#include "widgets/dbgrid.h"
#include "widgets/dblabel.h"
#include "widgets/dbnavigator.h"
#include "widgets/platform.h"
#include "widgets/scripted_dialogs.h"

#include "table/copy.h"
#include "table/dbf.h"
#include "table/error.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMainWindow>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace widgets;
using table::State;

// Registering Button lets the value carried by the clicked signal be read back from a QSignalSpy
// through QVariant::value.
Q_DECLARE_METATYPE(widgets::DBNavigator::Button)

namespace {

table::FieldDef field(const char* name, char type, int width)
{
    table::FieldDef f;
    f.name = name;
    f.type = type;
    f.width = width;
    return f;
}

// A table NAME, VORNAME, PLZ, GEBDAT in NAME order with the given names.
std::unique_ptr<table::Table> makeTable(const QTemporaryDir& dir, const QStringList& names)
{
    // The table file and its NAME index are both created inside the temporary directory, so every
    // fixture starts from a fresh, empty table.
    const std::string dbf = dir.filePath("adr.dbf").toStdString();
    table::createTable(
        dbf, {field("NAME", 'C', 20), field("VORNAME", 'C', 20), field("PLZ", 'C', 5), field("GEBDAT", 'D', 8)},
        {{dir.filePath("NAME.NDX").toStdString(), "NAME"}});
    auto t = std::make_unique<table::Table>();
    t->setTableName(dbf);
    t->setIndexFiles({"NAME.NDX"});
    t->setIndexName("NAME.NDX");
    // The table must be open before records can be inserted.
    t->open();
    for (const QString& n : names) {
        t->insert();
        // Text is stored as Windows-1252 bytes, so a name like "Cäsar" takes one byte per
        // character in the field.
        t->setText(t->fieldIndex("NAME"), toCp1252(n));
        t->setText(t->fieldIndex("VORNAME"), toCp1252(QStringLiteral("V-") + n));
        t->post();
    }
    // Records come back in NAME index order, so the default fixture starts on "Adam".
    t->first();
    return t;
}

// Types text that QTest::keyClicks cannot (characters beyond Latin-1).
void type(QWidget* w, const QString& text)
{
    // Each UTF-16 unit is sent as a press and a release with Key_unknown and the character as the
    // event text. The edit box therefore has to act on the event text, not on the key code.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// Reads NAME of the current record and decodes it from Windows-1252.
QString name(const table::Table& t) { return fromCp1252(t.text("NAME")); }

// A window with an edit box on NAME and one on PLZ, a grid, a navigator, a
// label and two menu shortcuts, over a fresh table of four names.
struct Fixture {
    // Declared first, so it is destroyed last, after the table files inside it are closed.
    QTemporaryDir dir;
    std::unique_ptr<table::Table> table;
    std::unique_ptr<DataSource> source;
    QMainWindow window;
    DBEdit* nameEdit = nullptr;
    DBEdit* plzEdit = nullptr;
    DBGrid* grid = nullptr;
    DBNavigator* nav = nullptr;
    DBLabel* label = nullptr;
    // Counts refusals reported through the beep handler installed below.
    int beeps = 0;

    Fixture(const QStringList& names = {"Adam", "Berta", "Cäsar", "Dora"})
    {
        table = makeTable(dir, names);
        source = std::make_unique<DataSource>(*table);
        auto* central = new QWidget(&window);
        auto* layout = new QVBoxLayout(central);
        nameEdit = new DBEdit(central);
        // The PLZ box gets the field's width of 5, which the refusal test relies on for the sixth
        // digit; the name box gets room to spare.
        nameEdit->setMaxLength(100);
        plzEdit = new DBEdit(central);
        plzEdit->setMaxLength(5);
        grid = new DBGrid(central);
        nav = new DBNavigator(central);
        label = new DBLabel(central);
        for (QWidget* w : std::initializer_list<QWidget*>{nameEdit, plzEdit, nav, label, grid}) layout->addWidget(w);
        window.setCentralWidget(central);
        nameEdit->setDataSource(source.get());
        nameEdit->setDataField("NAME");
        plzEdit->setDataSource(source.get());
        plzEdit->setDataField("PLZ");
        // Each column entry gives a field, a title and a width. The width of 60 is checked again
        // in gridIsReadOnlyWithMovableColumns.
        grid->setDataSource(source.get(), {{"NAME", "Name", 60}, {"VORNAME", "Vorname", 60}});
        nav->setDataSource(source.get());
        label->setDataSource(source.get());
        label->setDataField("VORNAME");
        // The handler is process-wide and the lambda captures this, so the destructor must clear
        // it before the fixture goes away.
        setBeepHandler([this] { ++beeps; });
        window.resize(400, 400);
        window.show();
        // Focus, key and mouse tests need the window to be active; on failure, QVERIFY returns
        // from the constructor.
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
    ~Fixture()
    {
        // Clears the handler so a later beep cannot reach this destroyed fixture.
        setBeepHandler({});
        window.hide();
        // The controls let go of the source before the table goes.
        delete window.takeCentralWidget();
        source.reset();
    }
};

} // namespace

class TestControls : public QObject {
    Q_OBJECT
private slots:
    void editShowsFieldAndFollowsMoves()
    {
        Fixture f;
        QCOMPARE(f.nameEdit->text(), QStringLiteral("Adam"));
        QCOMPARE(f.label->text(), QStringLiteral("V-Adam"));
        f.table->next();
        QCOMPARE(f.nameEdit->text(), QStringLiteral("Berta"));
        QCOMPARE(f.label->text(), QStringLiteral("V-Berta"));
        // Closing the table empties every bound control, not just the grid.
        f.table->close();
        QCOMPARE(f.nameEdit->text(), QString());
        QCOMPARE(f.label->text(), QString());
    }

    // Typing puts the browsing table into edit state first; the box keeps
    // its own text until the record is stored, which collects it.
    void typingAutoEditsAndPostCollects()
    {
        Fixture f;
        f.nameEdit->setFocus();
        // A cursor key alone does not change state.
        QTest::keyClick(f.nameEdit, Qt::Key_End);
        QCOMPARE(f.table->state(), State::Browse);
        QTest::keyClicks(f.nameEdit, "x");
        QCOMPARE(f.table->state(), State::Edit);
        QCOMPARE(f.nameEdit->text(), QStringLiteral("Adamx"));
        QCOMPARE(name(*f.table), QStringLiteral("Adam")); // held by the box
        f.nav->btnClick(DBNavigator::Post);
        QCOMPARE(f.table->state(), State::Browse);
        QCOMPARE(name(*f.table), QStringLiteral("Adamx"));

        // A move while editing stores the box's text first.
        QTest::keyClicks(f.nameEdit, "y");
        // Next while editing first posts "Adamxy" and then moves. Since "Adamxy" still sorts
        // first, first() lands on it again.
        f.nav->btnClick(DBNavigator::Next);
        QCOMPARE(name(*f.table), QStringLiteral("Berta"));
        QCOMPARE(f.nameEdit->text(), QStringLiteral("Berta"));
        f.table->first();
        QCOMPARE(name(*f.table), QStringLiteral("Adamxy"));
        // None of these keys or edits were refused.
        QCOMPARE(f.beeps, 0);
    }

    // Delete at the end of the text and Ctrl+X with nothing selected change no text, yet both
    // still start editing. So auto-edit is decided by the kind of key, not by an actual change.
    void everyChangingKeyAutoEdits_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("after");
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << 0 << QStringLiteral("Ada");
        QTest::newRow("Entf") << int(Qt::Key_Delete) << 0 << QStringLiteral("Adam");
        QTest::newRow("Ctrl+X") << int(Qt::Key_X) << int(Qt::ControlModifier) << QStringLiteral("Adam");
        // Shift+Insert pastes the "zz" that the test puts on the clipboard.
        QTest::newRow("Shift+Einfg") << int(Qt::Key_Insert) << int(Qt::ShiftModifier) << QStringLiteral("Adamzz");
    }
    void everyChangingKeyAutoEdits()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, after);
        Fixture f;
        QGuiApplication::clipboard()->setText(QStringLiteral("zz"));
        f.nameEdit->setFocus();
        QTest::keyClick(f.nameEdit, Qt::Key_End);
        QTest::keyClick(f.nameEdit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(f.table->state(), State::Edit);
        QCOMPARE(f.nameEdit->text(), after);
    }

    // Cursor keys and a refused character leave the table browsing.
    void refusedCharactersBeepAndChangeNothing()
    {
        Fixture f;
        f.nameEdit->setFocus();
        QTest::keyClick(f.nameEdit, Qt::Key_Left);
        QTest::keyClick(f.nameEdit, Qt::Key_Home);
        QCOMPARE(f.table->state(), State::Browse);

        // Ω has no byte. The box beeps once, keeps its text and does not put the table into edit
        // state.
        type(f.nameEdit, QStringLiteral("Ω"));
        QCOMPARE(f.beeps, 1);
        QCOMPARE(f.nameEdit->text(), QStringLiteral("Adam"));
        QCOMPARE(f.table->state(), State::Browse);

        // The whole paste is refused because of the emoji, even though "a" alone would fit.
        QGuiApplication::clipboard()->setText(QStringLiteral("a😀"));
        QTest::keyClick(f.nameEdit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(f.beeps, 2);
        QCOMPARE(f.nameEdit->text(), QStringLiteral("Adam"));

        // "€" is Windows-1252 and taken; the sixth digit of PLZ is not.
        type(f.nameEdit, QStringLiteral("€"));
        QCOMPARE(f.nameEdit->text(), QStringLiteral("€Adam"));
        f.plzEdit->setFocus();
        // The sixth digit exceeds the maximum length of 5 and causes the third beep.
        QTest::keyClicks(f.plzEdit, QStringLiteral("123456"));
        QCOMPARE(f.plzEdit->text(), QStringLiteral("12345"));
        QCOMPARE(f.beeps, 3);
        // Leaving the box hands its text to the record.
        f.nameEdit->setFocus();
        // Each box hands its text over as focus leaves it: the name box when the PLZ box took
        // focus, and the PLZ box just now.
        QCOMPARE(fromCp1252(f.table->text("PLZ")), QStringLiteral("12345"));
        QCOMPARE(name(*f.table), QStringLiteral("€Adam"));
    }

    // Letters the table cannot hold come in by their nearest form, typed or
    // pasted (by key or, without one, through the context menu's paste);
    // lines pasted together are joined. The box tells of each replacement.
    void nearestFormsComeInAndAreToldOf()
    {
        Fixture f;
        // Each emission carries the note text, which is checked through at(0).
        QSignalSpy notes(f.nameEdit, &DBEdit::charactersReplaced);
        f.nameEdit->setFocus();
        f.nameEdit->selectAll();
        // Typing sends one character at a time, so each replaced letter gives its own note.
        // selectAll lets the typing replace "Adam".
        type(f.nameEdit, QStringLiteral("Łódź"));
        QCOMPARE(f.nameEdit->text(), QStringLiteral("Lódz"));
        QCOMPARE(f.table->state(), State::Edit);
        QCOMPARE(notes.size(), 2);
        QCOMPARE(notes.at(0).at(0).toString(), QStringLiteral("Zeichen ersetzt: Ł→L"));
        QCOMPARE(notes.at(1).at(0).toString(), QStringLiteral("Zeichen ersetzt: ź→z"));

        // The paste is fitted as a whole and gives one note. It lists the break before Ł, in order
        // of occurrence, and the trailing newline is dropped.
        QGuiApplication::clipboard()->setText(QStringLiteral("Weg 5\r\n12345 Łeba\n"));
        f.nameEdit->selectAll();
        QTest::keyClick(f.nameEdit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(f.nameEdit->text(), QStringLiteral("Weg 5 12345 Leba"));
        QCOMPARE(notes.constLast().at(0).toString(), QStringLiteral("Zeichen ersetzt: Zeilenumbruch→Leerzeichen, Ł→L"));
        QGuiApplication::clipboard()->setText(QStringLiteral("Győr"));
        f.nameEdit->selectAll();
        // Calls the paste slot directly, the way the context menu does, instead of using a key.
        f.nameEdit->paste();
        QCOMPARE(f.nameEdit->text(), QStringLiteral("Györ"));
        // One character without any form refuses the whole paste.
        QGuiApplication::clipboard()->setText(QStringLiteral("Ωmega"));
        f.nameEdit->paste();
        QCOMPARE(f.nameEdit->text(), QStringLiteral("Györ"));
        // Only the refused Ωmega paste has beeped so far.
        QCOMPARE(f.beeps, 1);

        f.nav->btnClick(DBNavigator::Post);
        // The stored field holds the Windows-1252 bytes of "Györ".
        QCOMPARE(f.table->text("NAME"), std::string("Gy\xF6r"));
        // Two typed notes, one for the multi-line paste and one for "Győr"; the refused paste adds
        // none.
        QCOMPARE(notes.size(), 4);
    }

    void cancelShowsTheRecordAgain()
    {
        Fixture f;
        f.nameEdit->setFocus();
        QTest::keyClicks(f.nameEdit, "Neu");
        QCOMPARE(f.table->state(), State::Edit);
        f.nav->btnClick(DBNavigator::Cancel);
        QCOMPARE(f.nameEdit->text(), QStringLiteral("Adam"));
        // Insert shows an empty new record, in the label as well as in the box.
        f.nav->btnClick(DBNavigator::Insert);
        QCOMPARE(f.nameEdit->text(), QString());
        QCOMPARE(f.label->text(), QString());
    }

    void typingIntoAnEmptyTableInserts()
    {
        Fixture f(QStringList{});
        f.nameEdit->setFocus();
        QTest::keyClicks(f.nameEdit, "Neu");
        // With no current record, typing starts Insert instead of Edit.
        QCOMPARE(f.table->state(), State::Insert);
        f.nav->btnClick(DBNavigator::Post);
        QCOMPARE(f.table->recordCount(), 1L);
        QCOMPARE(name(*f.table), QStringLiteral("Neu"));
    }

    // Ctrl+A, Ctrl+C and the function keys reach the window's shortcuts.
    void menuKeysPassThroughTheEditBox()
    {
        Fixture f;
        int selectAll = 0, copy = 0, f2 = 0;
        auto add = [&](QKeySequence k, int& counter) {
            auto* a = new QAction(&f.window);
            a->setShortcut(k);
            QObject::connect(a, &QAction::triggered, [&counter] { ++counter; });
            f.window.addAction(a);
        };
        add(QKeySequence(Qt::CTRL | Qt::Key_A), selectAll);
        add(QKeySequence(Qt::CTRL | Qt::Key_C), copy);
        add(QKeySequence(Qt::Key_F2), f2);
        f.nameEdit->setFocus();
        // Deselecting lets the final check show that Ctrl+A went to the window's action and not to
        // the box's own select-all.
        f.nameEdit->deselect();
        QTest::keyClick(f.nameEdit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(f.nameEdit, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(f.nameEdit, Qt::Key_F2);
        QCOMPARE(selectAll, 1);
        QCOMPARE(copy, 1);
        QCOMPARE(f2, 1);
        QVERIFY(!f.nameEdit->hasSelectedText());
    }

    void gridFollowsTheCurrentRecord()
    {
        Fixture f;
        QCOMPARE(f.grid->model()->rowCount(), 4);
        QCOMPARE(f.grid->currentIndex().row(), 0);
        f.table->last();
        QCOMPARE(f.grid->currentIndex().row(), 3);
        QVERIFY(f.grid->selectionModel()->isRowSelected(3, {}));
        // The current row carries a marker in the vertical header, while other rows have none.
        // Later checks show "*" for an inserted row and "I" for a row being edited.
        QCOMPARE(f.grid->model()->headerData(3, Qt::Vertical).toString(), QStringLiteral("\u25B6"));
        QCOMPARE(f.grid->model()->headerData(0, Qt::Vertical).toString(), QString());
        QCOMPARE(f.grid->model()->data(f.grid->model()->index(2, 0)).toString(), QStringLiteral("Cäsar"));

        // A click on a row makes that record current.
        QRect r = f.grid->visualRect(f.grid->model()->index(1, 1));
        // A click on any cell of a row moves the table to that record.
        QTest::mouseClick(f.grid->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(name(*f.table), QStringLiteral("Berta"));
        QCOMPARE(f.grid->currentIndex().row(), 1);
        // Page and home keys in the grid move the current record.
        QTest::keyClick(f.grid, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(name(*f.table), QStringLiteral("Adam"));
        // A page is longer than four rows, so Page Down from the first record stops on the last
        // one.
        QTest::keyClick(f.grid, Qt::Key_PageDown);
        QCOMPARE(name(*f.table), QStringLiteral("Dora"));
        QTest::keyClick(f.grid, Qt::Key_Up);
        QTest::keyClick(f.grid, Qt::Key_Up);
        QCOMPARE(name(*f.table), QStringLiteral("Berta"));

        // Inserting adds a row with its marker; cancelling removes it again.
        f.nav->btnClick(DBNavigator::Insert);
        QCOMPARE(f.grid->model()->rowCount(), 5);
        // Where the new row lands is read from the table rather than assumed.
        long row = f.table->currentRow();
        QCOMPARE(f.grid->currentIndex().row(), int(row));
        QCOMPARE(f.grid->model()->headerData(int(row), Qt::Vertical).toString(), QStringLiteral("*"));
        f.nav->btnClick(DBNavigator::Cancel);
        QCOMPARE(f.grid->model()->rowCount(), 4);
        QCOMPARE(f.grid->currentIndex().row(), 1);

        // Editing shows in the grid at once; a stored name moves to its place.
        f.nameEdit->setFocus();
        QTest::keyClick(f.nameEdit, Qt::Key_Home);
        QTest::keyClicks(f.nameEdit, "Z");
        // The edit marker appears as soon as the first key is typed, before anything is posted.
        QCOMPARE(f.grid->model()->headerData(1, Qt::Vertical).toString(), QStringLiteral("I"));
        f.nav->btnClick(DBNavigator::Post);
        // "ZBerta" sorts last in the NAME index, so the row is compared with the table's current
        // row and not with a fixed number.
        QCOMPARE(f.grid->currentIndex().row(), int(f.table->currentRow()));
        QCOMPARE(f.grid->model()->data(f.grid->currentIndex().siblingAtColumn(0)).toString(), QStringLiteral("ZBerta"));
    }

    // The current row is always in view; the horizontal position stays.
    void gridScrollsToTheCurrentRow()
    {
        // Zero-padded names make index order equal numeric order, so row i holds Ni.
        QStringList names;
        for (int i = 0; i < 60; ++i) names << QStringLiteral("N%1").arg(i, 2, 10, QLatin1Char('0'));
        Fixture f(names);
        // A wide first column creates a horizontal scroll range, so the test can check that
        // vertical following leaves it alone.
        f.grid->setColumnWidthOf(0, 600);
        QCoreApplication::processEvents(); // the scroll range follows the width
        f.grid->horizontalScrollBar()->setValue(50);
        QCOMPARE(f.grid->horizontalScrollBar()->value(), 50);
        // A row counts as visible only if it lies entirely inside the viewport.
        auto visible = [&](int row) {
            int y = f.grid->rowViewportPosition(row);
            return y >= 0 && y + f.grid->rowHeight(row) <= f.grid->viewport()->height();
        };
        QVERIFY(visible(0));
        f.table->last();
        QVERIFY(visible(59));
        QVERIFY(!visible(0));
        f.table->moveToRow(30);
        QVERIFY(visible(30));
        f.table->first();
        QVERIFY(visible(0));
        QCOMPARE(f.grid->horizontalScrollBar()->value(), 50);
    }

    // Home and End, with or without Ctrl, go to the first and last record;
    // Page Up and Down move by a page. Letters jump nowhere.
    void gridKeys()
    {
        // The 61 names sort "Zacharias" last, at row 60, so End has a distinct target.
        QStringList names;
        for (int i = 0; i < 60; ++i) names << QStringLiteral("N%1").arg(i, 2, 10, QLatin1Char('0'));
        names << QStringLiteral("Zacharias");
        Fixture f(names);
        f.grid->setFocus();
        f.table->moveToRow(30);
        const QString last = QStringLiteral("Zacharias");
        struct Key {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            QString expected;
        };
        const Key keys[] = {
            {Qt::Key_Home, {}, "N00"},
            {Qt::Key_End, {}, last},
            {Qt::Key_Home, Qt::ControlModifier, "N00"},
            {Qt::Key_End, Qt::ControlModifier, last},
        };
        for (const Key& k : keys) {
            QTest::keyClick(f.grid, k.key, k.modifiers);
            QCOMPARE(name(*f.table), k.expected);
            QCOMPARE(f.grid->currentIndex().row(), int(f.table->currentRow()));
        }
        QTest::keyClick(f.grid, Qt::Key_Home);
        QTest::keyClick(f.grid, Qt::Key_PageDown);
        // The page size depends on the viewport height, so only a lower bound is asserted.
        const long page = f.table->currentRow();
        QVERIFY(page > 3);
        QTest::keyClick(f.grid, Qt::Key_PageDown);
        // The second Page Down stops at the last row, 60, when two pages would go past it.
        QCOMPARE(f.table->currentRow(), std::min(2 * page, 60L));
        QTest::keyClick(f.grid, Qt::Key_PageUp);
        QCOMPARE(f.table->currentRow(), page);

        // Typed letters must not move the record, unlike the item views' usual search as you type.
        QTest::keyClicks(f.grid, QStringLiteral("za"));
        QCOMPARE(f.table->currentRow(), page);
    }

    // Titles and cell texts stand at the left and are cut at the column's
    // right edge: a narrow column shows the same first letters as a wide one.
    void gridTextsAreCutNotElided()
    {
        Fixture f({"Adam", "Zimmermannstraße"});
        // A fixed header height keeps the grabbed title strips the same size.
        f.grid->horizontalHeader()->resize(f.grid->horizontalHeader()->width(), 20);
        // Grabs a 24-pixel strip at the left of column 1's title and of row 1's cell, inset by one
        // pixel.
        auto grab = [&](int width) {
            f.grid->setColumnWidthOf(1, width);
            QHeaderView* h = f.grid->horizontalHeader();
            const int x = h->sectionViewportPosition(1);
            const QImage title = h->grab(QRect(x + 1, 1, 24, h->height() - 2)).toImage();
            const QRect cell = f.grid->visualRect(f.grid->model()->index(1, 1));
            const QImage text =
                f.grid->viewport()->grab(QRect(cell.left() + 1, cell.top() + 1, 24, cell.height() - 2)).toImage();
            return std::make_pair(title, text);
        };
        f.grid->setFocus();
        const auto wide = grab(300);
        // At 37 pixels the long name no longer fits. Centring or elision would change the left
        // strip, but cutting at the right edge leaves it identical.
        const auto narrow = grab(37);
        QVERIFY(wide.first == narrow.first);
        QVERIFY(wide.second == narrow.second);
        // Both show text there, not an empty stretch.
        for (const QImage& image : {narrow.first, narrow.second}) {
            QSet<QRgb> colours;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
            // More than two colours means glyph pixels were captured, not just background and grid
            // lines.
            QVERIFY(colours.size() > 2);
        }
    }

    // Two-digit years of a date field take the century that does not put the
    // date after today.
    void fullYearOfADate_data()
    {
        // Every row is read against the fixed reference day passed in fullYearOfADate.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1965") << "1.2.65"
                              << "01.02.1965";
        QTest::newRow("2003") << "01.02.03"
                              << "01.02.2003";
        QTest::newRow("today") << "15.12.26"
                               << "15.12.2026";
        // A two-digit year that would put the date one day past the reference day falls back a
        // century.
        QTest::newRow("tomorrow") << "16.12.26"
                                  << "16.12.1926";
        QTest::newRow("leap day") << "29.2.00"
                                  << "29.02.2000";
        QTest::newRow("blanks") << " 3.4.05 "
                                << "03.04.2005";
        // Text that gives no valid day, or whose year is not two digits, comes back unchanged.
        QTest::newRow("no such day") << "29.02.25"
                                     << "29.02.25";
        QTest::newRow("four digits") << "1.2.1965"
                                     << "1.2.1965";
        QTest::newRow("three digits") << "1.2.965"
                                      << "1.2.965";
        QTest::newRow("letters") << "1.2.x5"
                                 << "1.2.x5";
        QTest::newRow("empty") << ""
                               << "";
    }
    void fullYearOfADate()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        // A fixed reference day keeps the results independent of the clock.
        QCOMPARE(withFullYear(typed, QDate(2026, 12, 15)), expected);
    }

    void gridIsReadOnlyWithMovableColumns()
    {
        Fixture f;
        QCOMPARE(f.grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!(f.grid->model()->flags(f.grid->model()->index(0, 0)) & Qt::ItemIsEditable));
        QVERIFY(f.grid->horizontalHeader()->sectionsMovable());
        QCOMPARE(f.grid->columnWidthOf(1), 60);
        // Widths are kept by logical column: after moving column 1 to the front, setting its width
        // leaves column 0's width as it was.
        f.grid->horizontalHeader()->moveSection(1, 0);
        f.grid->setColumnWidthOf(1, 80);
        QCOMPARE(f.grid->columnWidthOf(1), 80);
        QCOMPARE(f.grid->columnWidthOf(0), 60);
        QPalette p = f.grid->palette();
        // The highlight keeps its colour when the grid loses focus.
        QCOMPARE(p.color(QPalette::Inactive, QPalette::Highlight), p.color(QPalette::Active, QPalette::Highlight));
    }

    void navigatorDeleteAsksFirst()
    {
        Fixture f;
        // ScriptedDialogs gives the queued answers to the confirmation dialogs and records each
        // call.
        ScriptedDialogs dialogs;
        QSignalSpy clicked(f.nav, &DBNavigator::clicked);
        dialogs.answer(false);
        // The delete is declined, so nothing is deleted, but clicked is still emitted.
        f.nav->btnClick(DBNavigator::Delete);
        QCOMPARE(f.table->recordCount(), 4L);
        QCOMPARE(clicked.size(), 1);
        dialogs.answer(true);
        f.nav->btnClick(DBNavigator::Delete);
        QCOMPARE(f.table->recordCount(), 3L);
        // After "Adam" is deleted, the next record, "Berta", becomes current.
        QCOMPARE(name(*f.table), QStringLiteral("Berta"));
        QCOMPARE(clicked.size(), 2);
        QCOMPARE(clicked.at(1).at(0).value<DBNavigator::Button>(), DBNavigator::Delete);
        auto asked = dialogs.calls(ScriptedDialogs::Kind::Confirm);
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked[0].text, QStringLiteral("Datensatz löschen?"));
        QCOMPARE(asked[0].caption, QStringLiteral("Bestätigung"));
        // Both queued answers were used up.
        QCOMPARE(dialogs.unanswered(), 0);
    }

    // An error of the table action ends btnClick before the click event;
    // a mouse click shows it in the error box instead.
    void navigatorErrorsStopBeforeTheClick()
    {
        Fixture f(QStringList{});
        ScriptedDialogs dialogs;
        QSignalSpy clicked(f.nav, &DBNavigator::clicked);
        dialogs.answer(true);
        // Delete on an empty table throws out of btnClick, before clicked is emitted.
        QVERIFY_THROWS_EXCEPTION(table::TableError, f.nav->btnClick(DBNavigator::Delete));
        QCOMPARE(clicked.size(), 0);

        f.nav->btnClick(DBNavigator::Insert);
        f.table->setText(f.table->fieldIndex("GEBDAT"), "31.02.2001");
        // A real button click catches the error from Post and shows it in the error box. The table
        // stays in Insert, and no clicked is emitted for Post.
        f.nav->button(DBNavigator::Post)->click();
        QCOMPARE(dialogs.calls(ScriptedDialogs::Kind::Error).size(), 1);
        QCOMPARE(f.table->state(), State::Insert);
        QCOMPARE(clicked.size(), 1); // only the insert

        // A closed table: nothing but the click event.
        f.table->close();
        // On a closed table, btnClick only emits clicked and throws nothing.
        f.nav->btnClick(DBNavigator::Next);
        QCOMPARE(clicked.size(), 2);
    }

    // The table copies and the append end editing as a move does: the text
    // still in the edit box is stored first and is in the copy.
    void copiesStoreTheTextStillInTheBox()
    {
        Fixture f;
        f.nameEdit->setFocus();
        QTest::keyClick(f.nameEdit, Qt::Key_End);
        QTest::keyClicks(f.nameEdit, "x");
        QCOMPARE(f.table->state(), State::Edit);
        const std::string target = f.dir.filePath("kopie.dbf").toStdString();
        // The copy first posts the pending "x", then writes all 4 records.
        QCOMPARE(table::copyTable(*f.table, table::CopyKind::Dbase, target), 4L);
        QCOMPARE(f.table->state(), State::Browse);
        QCOMPARE(name(*f.table), QStringLiteral("Adamx"));
        table::Table copy;
        copy.setTableName(target);
        copy.open();
        QCOMPARE(fromCp1252(copy.rowText(0, copy.fieldIndex("NAME"))), QStringLiteral("Adamx"));

        QTest::keyClicks(f.nameEdit, "y");
        // The 4 records of the edited table are added behind the copy's 4, so the first of them,
        // "Adamxy", is row 4.
        QCOMPARE(table::appendTable(copy, *f.table), 4L);
        QCOMPARE(name(*f.table), QStringLiteral("Adamxy"));
        QCOMPARE(fromCp1252(copy.rowText(4, copy.fieldIndex("NAME"))), QStringLiteral("Adamxy"));
    }

    // A window that destroys its data source before its controls (and the
    // table after that) leaves controls that show nothing and do nothing.
    void controlsOutliveTheSource()
    {
        Fixture f;
        QSignalSpy clicked(f.nav, &DBNavigator::clicked);
        // Only the source is destroyed; the controls and the table stay.
        f.source.reset();
        QCOMPARE(f.grid->model()->rowCount(), 0);
        // Painting must not reach the destroyed source.
        f.grid->repaint();
        // clicked is still emitted, but the record does not move.
        f.nav->btnClick(DBNavigator::Next);
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(name(*f.table), QStringLiteral("Adam"));
        f.nameEdit->setFocus();
        QTest::keyClicks(f.nameEdit, "x");
        // Typing starts no editing without a source.
        QCOMPARE(f.table->state(), State::Browse);
        QVERIFY(!f.nav->button(DBNavigator::Next)->isEnabled());
    }

    void navigatorButtonsFollowTheState()
    {
        Fixture f;
        auto enabled = [&](DBNavigator::Button b) { return f.nav->button(b)->isEnabled(); };
        // On the first of four records, First and Prior are disabled; Edit and Delete are enabled
        // while browsing.
        QVERIFY(!enabled(DBNavigator::First) && !enabled(DBNavigator::Prior));
        QVERIFY(enabled(DBNavigator::Next) && enabled(DBNavigator::Last));
        QVERIFY(!enabled(DBNavigator::Post) && !enabled(DBNavigator::Cancel));
        QVERIFY(enabled(DBNavigator::Edit) && enabled(DBNavigator::Delete));
        f.nav->btnClick(DBNavigator::Last);
        QVERIFY(enabled(DBNavigator::First) && !enabled(DBNavigator::Next));
        f.nav->btnClick(DBNavigator::Edit);
        QCOMPARE(f.table->state(), State::Edit);
        QVERIFY(enabled(DBNavigator::Post) && enabled(DBNavigator::Cancel) && !enabled(DBNavigator::Edit));
        // Every one of the kButtons buttons needs an icon and a tooltip.
        for (int i = 0; i < DBNavigator::kButtons; ++i) {
            QToolButton* b = f.nav->button(DBNavigator::Button(i));
            QVERIFY(!b->icon().isNull());
            QVERIFY(!b->toolTip().isEmpty());
        }
        QCOMPARE(f.nav->button(DBNavigator::Post)->toolTip(), QStringLiteral("Übernehmen"));
    }
};

// A full QApplication is needed here for the widgets, the clipboard and active windows.
QTEST_MAIN(TestControls)
#include "test_controls.moc"
