// The list print options dialog: its controls, the stored section
// "Listendruck", the snapshot behind "&Abbrechen", the close box, the font
// dialog (the program's own, opened on the list font) and the settings file's
// write error, and numbers typed beyond their bounds.
#include "app/optio_liste.h"
#include "app_support.h"
#include "widgets/fontdialog.h"
#include "widgets/outerbounds.h"
#include "widgets/spinedit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>

using namespace kt_test;
using listprint::ListOptions;

namespace {

// Collects the texts of the checked boxes in the order of d.CheckBoxes, so a comparison against a
// list also checks that order.
QStringList checked(const TForm6& d)
{
    QStringList r;
    for (const QCheckBox* box : d.CheckBoxes)
        if (box->isChecked()) r << box->text();
    return r;
}

} // namespace

class TestListOptions : public QObject {
    Q_OBJECT
private slots:
    void controls();
    void defaultsWithoutSettingsFile();
    void storedValues_data();
    void storedValues();
    void okWritesEveryKeyInOrder();
    void cancelRestoresTheSnapshot();
    void closeBoxKeepsValuesUnsaved();
    void showingAgainTakesNoNewSnapshot();
    void writeErrorKeepsDialogOpen();
    void menuShowsTheDialog();
    void fontDialogOpensOnTheListFont_data();
    void fontDialogOpensOnTheListFont();
    void typedBeyondTheMaximumUntilFocusLeaves();
};

void TestListOptions::controls()
{
    Environment env;
    TForm6 d;
    QCOMPARE(d.windowTitle(), QStringLiteral("Optionen Listendruck"));
    QCOMPARE(d.size(), QSize(314, 360));
    QVERIFY(d.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(d.findChild<QGroupBox*>("GroupBox1")->title(), QString::fromUtf8("Größe / Abstand"));
    QCOMPARE(d.findChild<QGroupBox*>("GroupBox2")->title(), QStringLiteral("zu druckende Daten"));
    QCOMPARE(d.findChild<QPushButton*>("Button3")->text(), QStringLiteral("&Schriftart ..."));
    QCOMPARE(d.findChild<QPushButton*>("Button1")->text(), QStringLiteral("&OK"));
    QCOMPARE(d.findChild<QPushButton*>("Button2")->text(), QStringLiteral("&Abbrechen"));
    QCOMPARE(d.findChild<QCheckBox*>("CheckBox4")->text(), QString::fromUtf8("Straße / Hausnummer"));
    QCOMPARE(d.findChild<QSpinBox*>("SpinEdit3")->geometry(), QRect(152, 80, 41, 22));
    // Each spin box's name with its expected minimum and maximum; these bounds are the ones
    // storedValues and typedBeyondTheMaximumUntilFocusLeaves expect values to be clamped to.
    const std::pair<const char*, std::pair<int, int>> ranges[] = {
        {"SpinEdit1", {1, 20}}, {"SpinEdit2", {1, 40}}, {"SpinEdit3", {0, 500}}, {"SpinEdit4", {0, 500}}};
    for (const auto& [name, range] : ranges) {
        const QSpinBox* s = d.findChild<QSpinBox*>(name);
        // Passing the name makes a missing child report which spin box was not found.
        QVERIFY2(s, name);
        QCOMPARE(s->minimum(), range.first);
        QCOMPARE(s->maximum(), range.second);
    }
    // Tab order: numbers, font button, check boxes, OK, Abbrechen.
    // The next control the Tab key reaches (labels and group boxes take no focus).
    auto next = [](QWidget* w) {
        // The do-while steps at least once; a plain while loop would return a focusable starting
        // widget unchanged.
        do w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus));
        return w;
    };
    // Starting from the font button, the next Tab stops must be the check boxes in d.CheckBoxes
    // order.
    QWidget* w = d.Button3;
    for (QCheckBox* box : d.CheckBoxes) {
        w = next(w);
        QCOMPARE(w, static_cast<QWidget*>(box));
    }
    QCOMPARE(next(w), static_cast<QWidget*>(d.Button1));
    QCOMPARE(next(d.Button1), static_cast<QWidget*>(d.Button2));
    QVERIFY(!d.Button1->autoDefault() && !d.Button2->autoDefault());
}

void TestListOptions::defaultsWithoutSettingsFile()
{
    Environment env;
    TForm6 d;
    const ListOptions o = d.options();
    QCOMPARE(o.columns, 5);
    QCOMPARE(o.rows, 10);
    QCOMPARE(o.marginLeft, 5);
    QCOMPARE(o.marginTop, 5);
    // The defaults equal a default-constructed ListFont, which is therefore Arial with height 8.
    QCOMPARE(o.font, listprint::ListFont{});
    QCOMPARE(o.font.name, QStringLiteral("Arial"));
    QCOMPARE(o.font.height, 8);
    QCOMPARE(checked(d), QStringList({"Vorname / Name", QString::fromUtf8("Straße / Hausnummer"), "PLZ / Ort",
                                      "Telefon", "Handy", "E-Mail"}));
    // Building the dialog reads the settings but creates no file.
    QVERIFY(!env.ini().exists());
}

void TestListOptions::storedValues_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    // Values outside the bounds are clamped: Spin1=35 becomes 20, Spin2=0 becomes 1, Spin3=501
    // becomes 500, Spin4=-3 becomes 0; the font keeps height 8 and no style.
    QTest::newRow("clamped high and low")
        << QByteArray("[Listendruck]\r\nSpin1=35\r\nSpin2=0\r\nSpin3=501\r\nSpin4=-3\r\n") << QList<int>{20, 1, 500, 0}
        << 8 << false << false;
    // The section and key names are read whatever their case, Fontstyle_Italic=2 counts as set,
    // the negative height is kept, and the missing Spin keys keep the defaults 5, 10, 5, 5.
    QTest::newRow("font, other case")
        << QByteArray("[listendruck]\r\nfontname=Courier New\r\nFonthoehe=-16\r\nFontfarbe=255\r\n"
                      "Fontstyle_Bold=1\r\nFontstyle_Italic=2\r\nCheckbox1=1\r\nCheckbox3=0\r\n")
        << QList<int>{5, 10, 5, 5} << -16 << true << true;
}

void TestListOptions::storedValues()
{
    QFETCH(QByteArray, ini);
    QFETCH(QList<int>, numbers);
    QFETCH(int, height);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    Environment env;
    writeIni(ini);
    TForm6 d;
    const ListOptions o = d.options();
    QCOMPARE((QList<int>{o.columns, o.rows, o.marginLeft, o.marginTop}), numbers);
    QCOMPARE(o.font.height, height);
    QCOMPARE(o.font.bold, bold);
    QCOMPARE(o.font.italic, italic);
    // Only the second row sets bold, so these checks run for it alone: Checkbox1=1 sets lines[0]
    // and Checkbox3=0 clears lines[2].
    if (bold) {
        QCOMPARE(o.font.name, QStringLiteral("Courier New"));
        QCOMPARE(o.font.colour, 255);
        QVERIFY(o.lines[0]);
        QVERIFY(!o.lines[2]);
    }
}

void TestListOptions::okWritesEveryKeyInOrder()
{
    Environment env;
    TForm6 d;
    d.show();
    d.SpinEdit1->setValue(3);
    QFont chosen(QStringLiteral("Liberation Serif"));
    chosen.setPointSize(12);
    chosen.setBold(true);
    chosen.setItalic(true);
    // The scripted font dialog returns this font when Button3 is clicked.
    env.dialogs.answerFont(chosen);
    QTest::mouseClick(d.Button3, Qt::LeftButton);
    // 12 × 96 / 72 = 16 pixels, stored as a negative height.
    QCOMPARE(d.listFont().height, -16); // 12 points at 96 dpi
    // The twelfth box, written as Checkbox12=1; the six defaults appear as Checkbox3 to Checkbox7
    // and Checkbox10.
    d.CheckBoxes[11]->setChecked(true);
    QTest::mouseClick(d.Button1, Qt::LeftButton);
    QVERIFY(!d.isVisible());
    // OK writes the whole section with CRLF line ends in a fixed order: the four Spin keys, the
    // five font keys, then all twelve Checkbox keys, changed or not.
    QCOMPARE(iniText(), QByteArray("[Listendruck]\r\nSpin1=3\r\nSpin2=10\r\nSpin3=5\r\nSpin4=5\r\n"
                                   "Fontname=Liberation Serif\r\nFonthoehe=-16\r\nFontfarbe=0\r\n"
                                   "Fontstyle_Bold=1\r\nFontstyle_Italic=1\r\nCheckbox1=0\r\nCheckbox2=0\r\n"
                                   "Checkbox3=1\r\nCheckbox4=1\r\nCheckbox5=1\r\nCheckbox6=1\r\nCheckbox7=1\r\n"
                                   "Checkbox8=0\r\nCheckbox9=0\r\nCheckbox10=1\r\nCheckbox11=0\r\n"
                                   "Checkbox12=1\r\n"));
    // The next start reads them back.
    TForm6 again;
    // A new dialog reads the written file back into equal options.
    QCOMPARE(again.options(), d.options());
}

void TestListOptions::cancelRestoresTheSnapshot()
{
    Environment env;
    TForm6 d;
    d.show();
    // The snapshot taken at show() is what Abbrechen restores below.
    const ListOptions before = d.options();
    d.SpinEdit1->setValue(3);
    d.CheckBoxes[0]->setChecked(true);
    env.dialogs.answerFont(QFont(QStringLiteral("Liberation Mono"), 20));
    QTest::mouseClick(d.Button3, Qt::LeftButton);
    QCOMPARE(d.listFont().name, QStringLiteral("Liberation Mono"));
    QTest::mouseClick(d.Button2, Qt::LeftButton);
    QVERIFY(!d.isVisible());
    QCOMPARE(d.options(), before);
    // Abbrechen writes nothing, so the settings file still does not exist.
    QVERIFY(!env.ini().exists());
    // A cancelled font dialog changes nothing.
    d.show();
    // The scripted font dialog is cancelled this time.
    env.dialogs.answer(false);
    QTest::mouseClick(d.Button3, Qt::LeftButton);
    QCOMPARE(d.options(), before);
}

void TestListOptions::closeBoxKeepsValuesUnsaved()
{
    Environment env;
    writeIni("[Listendruck]\r\nSpin1=4\r\n");
    TForm6 d;
    d.show();
    d.SpinEdit1->setValue(3);
    // close() returning true means the close was accepted; it hides the dialog without restoring
    // the snapshot and without saving.
    QVERIFY(d.close());
    QVERIFY(!d.isVisible());
    QCOMPARE(d.options().columns, 3);
    // The file still holds the value from before the change, which a new dialog reads back below.
    QCOMPARE(iniText(), QByteArray("[Listendruck]\r\nSpin1=4\r\n"));
    TForm6 nextStart;
    QCOMPARE(nextStart.options().columns, 4);
}

void TestListOptions::showingAgainTakesNoNewSnapshot()
{
    Environment env;
    TForm6 d;
    widgets::toFront(&d);
    d.SpinEdit2->setValue(7);
    // Raising an already shown dialog keeps the first snapshot, so Abbrechen brings rows back to
    // 10, not 7.
    widgets::toFront(&d);
    QTest::mouseClick(d.Button2, Qt::LeftButton);
    QCOMPARE(d.options().rows, 10);
}

void TestListOptions::writeErrorKeepsDialogOpen()
{
    Environment env;
    // A folder in the settings file's place: no write can succeed.
    QVERIFY(QDir(env.program.path()).mkdir(QStringLiteral("adr.ini")));
    TForm6 d;
    d.show();
    d.SpinEdit1->setValue(3);
    QTest::mouseClick(d.Button1, Qt::LeftButton);
    // A failed write reports exactly one error, naming the settings path and the reason.
    const auto errors = env.dialogs.calls(widgets::ScriptedDialogs::Kind::Error);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors[0].text,
             QStringLiteral("nach %1 kann nicht geschrieben werden: %2")
                 .arg(QString::fromStdString(app::settingsPath()), QStringLiteral("ist keine gewöhnliche Datei")));
    // After the error the dialog stays open with the unsaved value still in it.
    QVERIFY(d.isVisible());
    QCOMPARE(d.options().columns, 3);
}

void TestListOptions::menuShowsTheDialog()
{
    Environment env;
    makeTable(env.work.path(), {});
    auto w = env.start();
    // The dialog is created after the main window has started; the shortcut still shows this
    // instance.
    TForm6 d;
    QAction* item = action(*w, "Listendruck1");
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("&Listendruck"));
    QCOMPARE(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F1));
    QCOMPARE(w->findChild<QMenu*>("Optionen1")->title(), QStringLiteral("&Optionen"));
    // Ctrl+F1 is sent to the edit field, so the shortcut works while the focus is there.
    QTest::keyClick(w->Edit1, Qt::Key_F1, Qt::ControlModifier);
    QVERIFY(d.isVisible());
    // Modeless: the main window's commands stay usable.
    QVERIFY(!d.isModal());
}

void TestListOptions::fontDialogOpensOnTheListFont_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("style");
    // The stored height is in screen pixels; the dialog shows the points
    // the printout uses.
    QTest::newRow("design font") << QByteArray("[Listendruck]\r\nFonthoehe=-11\r\n") << QStringLiteral("8")
                                 << QStringLiteral("Standard");
    // With no Fonthoehe key the height stays 8 and is read as pixels too: 8 × 72 / 96 = 6 points.
    QTest::newRow("default height 8, bold italic")
        << QByteArray("[Listendruck]\r\nFontstyle_Bold=1\r\nFontstyle_Italic=1\r\n") << QStringLiteral("6")
        << QStringLiteral("Fett Kursiv");
}

void TestListOptions::fontDialogOpensOnTheListFont()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, size);
    QFETCH(QString, style);
    Environment env;
    writeIni(ini);
    TForm6 d;
    d.show();
    // The real dialog behind the seam.
    widgets::setDialogs(nullptr);
    QStringList seen;
    // Both flags start opposite to the expected results, so the checks fail if the timer never
    // sees a FontDialog.
    bool effects = true, sample = false;
    // The click below blocks while the modal dialog runs; a zero-delay timer fires inside that
    // dialog's event loop, reads its fields and then closes it so the click returns.
    QTimer::singleShot(0, [&] {
        QWidget* open = QApplication::activeModalWidget();
        if (auto* f = qobject_cast<widgets::FontDialog*>(open)) {
            seen << f->findChild<QLineEdit*>("FaceEdit")->text() << f->findChild<QLineEdit*>("SizeEdit")->text()
                 << f->findChild<QLineEdit*>("StyleEdit")->text();
            effects = f->findChild<QGroupBox*>("Effects")->isVisibleTo(f);
            sample = f->findChild<QLabel*>("Sample")->isVisibleTo(f);
        }
        // Any modal widget is closed, even one that is not a FontDialog, so the test cannot hang.
        if (open) open->close();
    });
    QTest::mouseClick(d.Button3, Qt::LeftButton);
    // The scripted dialogs are put back before the checks, so a failing comparison does not leave
    // the real dialogs in place.
    widgets::setDialogs(&env.dialogs);
    QCOMPARE(seen, (QStringList{QStringLiteral("Arial"), size, style}));
    // No colour, underline or strike-out; a sample of the choice.
    QVERIFY(!effects);
    QVERIFY(sample);
    // No scripted dialog was called, which shows the real dialog was the one used.
    QCOMPARE(env.dialogs.calls().size(), 0);
}

void TestListOptions::typedBeyondTheMaximumUntilFocusLeaves()
{
    Environment env;
    TForm6 d;
    d.show();
    d.activateWindow();
    // The window must be active before focus changes and typed keys reach the spin box.
    QVERIFY(QTest::qWaitForWindowActive(&d));
    d.SpinEdit1->setFocus();
    // Selecting all makes the typed digits replace the value 5 instead of adding to it.
    d.SpinEdit1->selectAll();
    QTest::keyClicks(d.SpinEdit1, QStringLiteral("35"));
    // While it keeps the focus, the field shows the typed value even though it is above the
    // maximum of 20.
    QCOMPARE(d.SpinEdit1->text(), QStringLiteral("35"));
    // Left: brought to the largest number of columns.
    d.SpinEdit2->setFocus();
    QCOMPARE(d.SpinEdit1->text(), QStringLiteral("20"));
    QCOMPARE(d.options().columns, 20);
    // No number: the smallest.
    d.SpinEdit2->selectAll();
    // With everything selected, Backspace leaves the field with no number in it.
    QTest::keyClick(d.SpinEdit2, Qt::Key_Backspace);
    d.SpinEdit3->setFocus();
    // Moving the focus away clamps the empty field to the minimum of 1.
    QCOMPARE(d.options().rows, 1);
}

QTEST_MAIN(TestListOptions)
#include "test_list_options.moc"
