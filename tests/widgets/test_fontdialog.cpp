// The font dialog behind the dialog seam: German texts, the starting font and
// colour, a choice taken over, cancelling, a colour outside the offered ones,
// sizes that are no size, and the same dialog without effects or colour.
#include "widgets/dialogs.h"
#include "widgets/fontdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace widgets;

namespace {

// Works the next modal font dialog: runs `act` on it once it is open.
void whenOpen(const std::function<void(FontDialog&)>& act)
{
    // A zero-delay timer runs only from an event loop, here the one the modal dialog runs, so by
    // then activeModalWidget is the dialog; whenOpen must therefore be called before the dialogs()
    // call, which blocks until the dialog closes.
    QTimer::singleShot(0, [act] {
        auto* d = qobject_cast<FontDialog*>(QApplication::activeModalWidget());
        // A failing QVERIFY returns only from this lambda; the check after act then closes the
        // dialog still open.
        QVERIFY(d);
        act(*d);
        // A failed check leaves the dialog open: close it.
        if (d->isVisible()) d->reject();
    });
}

// Finds a child by object name; a missing one aborts the whole run with qFatal instead of leaving
// a null pointer to be dereferenced inside the lambdas.
template <class T> T* child(QWidget& w, const char* name)
{
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    if (!c) qFatal("no %s", name);
    return c;
}

} // namespace

class TestFontDialog : public QObject {
    Q_OBJECT
private slots:
    void startsFromTheFontAndColour();
    void takesTheChoice();
    void cancelChangesNothing();
    void otherColourIsOffered();
    void sizeMustBeASize();
    void withoutEffects();
};

// Reads every text the open dialog shows into one list and compares it in a single QCOMPARE, so
// the expected list follows the order in which findChildren returns the labels and group boxes.
void TestFontDialog::startsFromTheFontAndColour()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(18);
    font.setBold(true);
    font.setUnderline(true);
    // Pure blue must show as the named colour "Blau" in the colour box.
    QColor colour(0, 0, 255);
    QStringList seen;
    whenOpen([&seen](FontDialog& d) {
        seen << d.windowTitle() << child<QLineEdit>(d, "FaceEdit")->text() << child<QLineEdit>(d, "StyleEdit")->text()
             << child<QLineEdit>(d, "SizeEdit")->text() << child<QComboBox>(d, "Colour")->currentText()
             << QString::number(child<QCheckBox>(d, "Underline")->isChecked())
             << QString::number(child<QCheckBox>(d, "StrikeOut")->isChecked());
        for (QLabel* l : d.findChildren<QLabel*>())
            if (l->objectName() != QLatin1String("Sample")) seen << l->text();
        for (QGroupBox* g : d.findChildren<QGroupBox*>()) seen << g->title();
        seen << child<QPushButton>(d, "OkButton")->text() << child<QPushButton>(d, "CancelButton")->text();
        QStringList styles;
        for (int i = 0; i < child<QListWidget>(d, "StyleList")->count(); ++i)
            styles << child<QListWidget>(d, "StyleList")->item(i)->text();
        seen << styles.join(QLatin1Char('|'));
        d.reject();
    });
    QVERIFY(!dialogs().fontWithColour(nullptr, font, colour));
    // Bold alone shows the style "Fett", 18 points show as "18" without decimals, underline on
    // gives "1" and strike-out off gives "0"; the last item is the style list with its four rows.
    QCOMPARE(seen, (QStringList{"Schriftart", "MS Sans Serif", "Fett", "18", "Blau", "1", "0",
                                "Schrift&art:", "Schrift&schnitt:", "Schrift&grad:", "&Farbe:", "Effekte", "Beispiel",
                                "OK", "Abbrechen", "Standard|Kursiv|Fett|Fett Kursiv"}));
}

void TestFontDialog::takesTheChoice()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(18);
    QColor colour(Qt::black);
    // The first installed family keeps the test from depending on one named font; with no family
    // installed the test fails at once.
    const QString face = QFontDatabase::families().value(0);
    QVERIFY(!face.isEmpty());
    whenOpen([&face](FontDialog& d) {
        // Typing the first letters finds the face in the list.
        QLineEdit* faceEdit = child<QLineEdit>(d, "FaceEdit");
        faceEdit->selectAll();
        QTest::keyClicks(faceEdit, face.left(3));
        QCOMPARE(child<QListWidget>(d, "FaceList")->currentItem()->text(), face);
        QCOMPARE(faceEdit->text(), face.left(3));
        child<QListWidget>(d, "StyleList")->setCurrentRow(3);
        QLineEdit* size = child<QLineEdit>(d, "SizeEdit");
        size->selectAll();
        QTest::keyClicks(size, QStringLiteral("10,5"));
        child<QCheckBox>(d, "StrikeOut")->setChecked(true);
        QComboBox* colours = child<QComboBox>(d, "Colour");
        colours->setCurrentIndex(colours->findText(QStringLiteral("Rot")));
        // The sample shows the choice.
        QLabel* sample = child<QLabel>(d, "Sample");
        QVERIFY(sample->font().strikeOut());
        // The sample shows the chosen colour in its WindowText palette role.
        QCOMPARE(sample->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QTest::mouseClick(child<QPushButton>(d, "OkButton"), Qt::LeftButton);
    });
    // On OK the font and colour passed in are changed in place and the call returns true.
    QVERIFY(dialogs().fontWithColour(nullptr, font, colour));
    QCOMPARE(font.family(), face);
    QCOMPARE(font.pointSizeF(), 10.5);
    // Underline stays off because the starting font had none and nothing checked it.
    QVERIFY(font.bold() && font.italic() && font.strikeOut() && !font.underline());
    QCOMPARE(colour, QColor(255, 0, 0));
}

void TestFontDialog::cancelChangesNothing()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(12);
    const QFont before = font;
    QColor colour(Qt::black);
    whenOpen([](FontDialog& d) {
        // The size is set directly rather than typed; cancelling must discard it all the same.
        child<QLineEdit>(d, "SizeEdit")->setText(QStringLiteral("30"));
        child<QCheckBox>(d, "Underline")->setChecked(true);
        QTest::mouseClick(child<QPushButton>(d, "CancelButton"), Qt::LeftButton);
    });
    QVERIFY(!dialogs().fontWithColour(nullptr, font, colour));
    // The whole QFont is compared, so any changed attribute fails here.
    QCOMPARE(font, before);
    QCOMPARE(colour, QColor(Qt::black));
}

void TestFontDialog::otherColourIsOffered()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(12);
    // (1, 2, 3) is none of the named colours, so the box must show "Benutzerdefiniert" and
    // accepting must hand back the same colour unchanged.
    QColor colour(1, 2, 3);
    QString shown;
    whenOpen([&shown](FontDialog& d) {
        shown = child<QComboBox>(d, "Colour")->currentText();
        d.accept();
    });
    QVERIFY(dialogs().fontWithColour(nullptr, font, colour));
    QCOMPARE(shown, QStringLiteral("Benutzerdefiniert"));
    QCOMPARE(colour, QColor(1, 2, 3));
    QCOMPARE(font.pointSizeF(), 12.0);
}

void TestFontDialog::sizeMustBeASize()
{
    // The dialog is built directly and never shown; only the OK button's enabled state is read
    // after each input.
    FontDialog d(QFont(QStringLiteral("DejaVu Sans"), 12), QColor(Qt::black));
    QLineEdit* size = child<QLineEdit>(d, "SizeEdit");
    QPushButton* ok = child<QPushButton>(d, "OkButton");
    // Empty, zero and a fraction without a leading digit disable OK; 1 and 1638 enable it, 1639
    // just above does not, and "7,5" with a comma does.
    const std::pair<const char*, bool> cases[] = {
        {"", false}, {"0", false}, {",5", false}, {"1", true}, {"1638", true}, {"1639", false}, {"7,5", true},
    };
    for (const auto& [text, valid] : cases) {
        size->clear();
        QTest::keyClicks(size, QString::fromLatin1(text));
        // The case text is the failure message, so a failing case names its input.
        QVERIFY2(ok->isEnabled() == valid, text);
    }
    // Letters never get in.
    size->clear();
    QTest::keyClicks(size, QStringLiteral("1x2"));
    // The x typed between 1 and 2 is refused, leaving "12".
    QCOMPARE(size->text(), QStringLiteral("12"));
    // An empty face cannot be confirmed either.
    child<QLineEdit>(d, "FaceEdit")->clear();
    // A face that is only a blank counts as empty and disables OK.
    QTest::keyClicks(child<QLineEdit>(d, "FaceEdit"), QStringLiteral(" "));
    QVERIFY(!ok->isEnabled());
}

void TestFontDialog::withoutEffects()
{
    // Underline and strike-out are neither offered nor changed; the sample
    // is there all the same.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(12);
    font.setUnderline(true);
    bool effects = true, colour = true, sample = false;
    whenOpen([&](FontDialog& d) {
        effects = child<QGroupBox>(d, "Effects")->isVisibleTo(&d);
        colour = child<QComboBox>(d, "Colour")->isVisibleTo(&d);
        sample = child<QLabel>(d, "Sample")->isVisibleTo(&d);
        // Row 1 is "Kursiv": italic but not bold, while the underline of the starting font stays
        // although no effects were offered.
        child<QListWidget>(d, "StyleList")->setCurrentRow(1);
        d.accept();
    });
    QVERIFY(dialogs().font(nullptr, font, false));
    QVERIFY(!effects && !colour && sample);
    QVERIFY(font.italic() && !font.bold() && font.underline() && !font.strikeOut());
    // With effects but no colour: underline and strike-out only.
    whenOpen([&](FontDialog& d) {
        effects = child<QGroupBox>(d, "Effects")->isVisibleTo(&d);
        colour = child<QComboBox>(d, "Colour")->isVisibleTo(&d);
        child<QCheckBox>(d, "Underline")->setChecked(false);
        d.accept();
    });
    // This call takes the font as the first call left it, still underlined; with effects shown,
    // unchecking Underline clears it, and the colour box stays hidden.
    QVERIFY(dialogs().font(nullptr, font, true));
    QVERIFY(effects && !colour);
    QVERIFY(!font.underline());
}

QTEST_MAIN(TestFontDialog)
#include "test_fontdialog.moc"
