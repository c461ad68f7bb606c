// The envelope options dialog: its controls and bounds, the previews drawn
// from the controls on every change (typing, the "drucken" boxes, the font
// dialogs), the 112 keys stored by "&OK" in their order, "&Abbrechen" giving
// back the state the dialog was shown with, each showing reloading, the named
// change handlers, and the sender the previews show.
#include "app/optio_umschlag.h"
#include "app_support.h"

#include "widgets/outerbounds.h"
#include "widgets/spinedit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTabWidget>

using namespace kt_test;
using Kind = widgets::ScriptedDialogs::Kind;

namespace {

// Whether any pixel of the area is not white.
bool inked(const QImage& image, QRect area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) != QColor(Qt::white)) return true;
    return false;
}

} // namespace

class TestEnvelopeOptions : public QObject {
    Q_OBJECT
private slots:
    void controls();
    void previewFollowsTyping();
    void typedBeyondTheMaximumUntilFocusLeaves();
    void druckenBoxRedrawsWithoutSender();
    void fontDialogs();
    void okWritesTheKeysInOrder();
    void storedValuesAreLoaded();
    void cancelRestoresStoredValues();
    void cancelWithoutStoredSection();
    void namedChangeHandlers();
    void showingSelectsA6AndReloads();
    void previewSenderFromTheMenuChoice();
    void writeErrorKeepsDialogOpen();
    void menuShowsTheDialog();
};

// Constructing the dialog makes Form9 point at it, which the menu tests rely on.
void TestEnvelopeOptions::controls()
{
    Environment env;
    TForm9 d;
    QCOMPARE(Form9, &d);
    QCOMPARE(d.windowTitle(), QStringLiteral("Optionen Briefumschlagdruck"));
    QCOMPARE(d.size(), QSize(536, 382));
    QVERIFY(d.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(d.Button1->text(), QStringLiteral("&OK"));
    QCOMPARE(d.Button2->text(), QStringLiteral("&Abbrechen"));
    // The OK button sits 144 pixels from the left and 8 pixels below the point 41 pixels above the
    // dialog's bottom.
    QCOMPARE(d.Button1->mapTo(&d, QPoint(0, 0)), QPoint(144, 382 - 41 + 8));
    const QStringList tabs{"A6 Umschlag", "A6 breiter Umschlag", "A5 Umschlag", "A4 Umschlag"};
    QCOMPARE(d.PageControl1->count(), 4);
    for (int i = 0; i < 4; ++i) QCOMPARE(d.PageControl1->tabText(i), tabs[i]);
    QCOMPARE(d.findChild<QGroupBox*>("GroupBox3")->title(), QStringLiteral("Absender:"));
    QCOMPARE(d.findChild<QGroupBox*>("GroupBox4")->title(), QString::fromUtf8("Empfänger:"));
    QCOMPARE(d.findChild<QGroupBox*>("GroupBox4")->geometry(), QRect(344, 120, 177, 185));
    QCOMPARE(d.findChild<QPushButton*>("Button6")->text(), QStringLiteral("Schriftart ..."));
    QCOMPARE(d.findChild<QPushButton*>("Button7")->text(), QString::fromUtf8("Schriftart Name und Straße ..."));
    QCOMPARE(d.findChild<QPushButton*>("Button14")->text(), QStringLiteral("Schriftart PLZ und Ort ..."));
    QCOMPARE(d.findChild<QCheckBox*>("CheckBox2")->text(), QStringLiteral("drucken"));
    QCOMPARE(d.findChild<QLabel*>("Image3")->geometry(), QRect(2, 32, 339, 240));
    QCOMPARE(d.findChild<QLabel*>("Label11")->text(), QStringLiteral("Rand PLZ links in mm"));
    // Bounds and defaults of the 24 margins.
    const int maxima[24] = {112, 162, 112, 162, 162, 112, 165, 330, 165, 330, 330, 165,
                            240, 538, 240, 538, 538, 240, 226, 321, 226, 321, 321, 226};
    const int defaults[24] = {5, 5, 55, 85,  55, 80,  5, 5, 55,  125, 90,  80,
                              5, 5, 85, 125, 90, 115, 5, 5, 130, 170, 135, 160};
    for (int n = 1; n <= 24; ++n) {
        auto* s = d.findChild<widgets::SpinEdit*>(QStringLiteral("SpinEdit%1").arg(n));
        QVERIFY(s);
        QCOMPARE(s->minimum(), 0);
        QCOMPARE(s->maximum(), maxima[n - 1]);
        QCOMPARE(s->value(), defaults[n - 1]);
        QCOMPARE(s->size(), QSize(49, 22));
    }
    // Fonts are numbered 1 to 12, three per format (sender, name, town). Font 6 is the wide A6
    // town font, and font 11 is the A4 name font.
    QCOMPARE(d.envelopeFont(6).size, 24);
    QVERIFY(d.envelopeFont(6).bold);
    QCOMPARE(d.envelopeFont(11).size, 20);
    // Every preview drawn at creation.
    for (int k = 1; k <= 4; ++k) {
        QVERIFY(d.drawCount(k) > 0);
        // Preview k is sized from previewGeometry for the same format.
        QCOMPARE(d.preview(k).size(), envelope::previewGeometry(k).image);
    }
}

void TestEnvelopeOptions::previewFollowsTyping()
{
    Environment env;
    TForm9 d;
    d.show();
    widgets::SpinEdit* left = d.SpinEdits[3]; // A6 recipient left
    left->setFocus();
    left->selectAll();
    const QImage before = d.preview(1);
    const int draws = d.drawCount(1);
    // Selecting all first makes the backspace empty the field rather than delete one digit.
    QTest::keyClick(left, Qt::Key_Backspace);
    // An emptied field draws nothing.
    QCOMPARE(d.drawCount(1), draws);
    QTest::keyClicks(left, QStringLiteral("20"));
    // Each keystroke draws once, after "2" and after "20". The new 20 mm margin is 40 pixels at
    // A6's 2 pixels per millimetre.
    QCOMPARE(d.drawCount(1), draws + 2);
    QCOMPARE(d.format(1).margins[envelope::RecipientLeft], 20);
    // The recipient moved left: ink near 40 pixels, none left at 170.
    QVERIFY(d.preview(1) != before);
    QVERIFY(inked(d.preview(1), QRect(40, 112, 20, 10)));
    QVERIFY(!inked(d.preview(1), QRect(170, 108, 60, 40)));
    // Other formats are not drawn.
    const int wide = d.drawCount(2);
    QTest::keyClick(left, Qt::Key_Up);
    QCOMPARE(d.format(1).margins[envelope::RecipientLeft], 21);
    // Stepping with the arrow key changes A6 only, so the wide A6 count stays put.
    QCOMPARE(d.drawCount(2), wide);
}

void TestEnvelopeOptions::typedBeyondTheMaximumUntilFocusLeaves()
{
    Environment env;
    TForm9 d;
    d.show();
    d.activateWindow();
    // Waiting for an active window makes the focus change below actually take focus away from the
    // field.
    QVERIFY(QTest::qWaitForWindowActive(&d));
    widgets::SpinEdit* top = d.SpinEdits[0]; // A6 sender top, at most 112
    top->setFocus();
    top->selectAll();
    QTest::keyClicks(top, QStringLiteral("150"));
    QCOMPARE(top->text(), QStringLiteral("150"));
    // Until focus leaves, the typed value passes to the format unclamped.
    QCOMPARE(d.format(1).margins[envelope::SenderTop], 150);
    d.SpinEdits[1]->setFocus();
    QCOMPARE(top->text(), QStringLiteral("112"));
    QCOMPARE(top->value(), 112);
    QCOMPARE(d.format(1).margins[envelope::SenderTop], 112);
    // A value set by the program is brought into the bounds at once.
    d.SpinEdits[18]->setValue(999);
    QCOMPARE(d.SpinEdits[18]->value(), 226);
}

void TestEnvelopeOptions::druckenBoxRedrawsWithoutSender()
{
    Environment env;
    // The preview's sender comes from this Benutzer1 section.
    writeIni("[Benutzer1]\r\nName=Anna Alt\r\nStrasse=Amselweg 1\r\nOrt=11111 Aue\r\n");
    TForm9 d;
    d.show();
    const QRect senderArea(10, 10, 60, 28); // A6 at 2 pixels per millimetre
    QVERIFY(inked(d.preview(1), senderArea));
    // Each click toggles the box, and the preview is redrawn at once, without the sender while
    // unchecked.
    QTest::mouseClick(d.CheckBoxes[0], Qt::LeftButton, {}, QPoint(5, 8));
    QVERIFY(!d.CheckBoxes[0]->isChecked());
    QVERIFY(!inked(d.preview(1), senderArea));
    QVERIFY(!d.format(1).sender);
    QTest::mouseClick(d.CheckBoxes[0], Qt::LeftButton, {}, QPoint(5, 8));
    QVERIFY(inked(d.preview(1), senderArea));
}

// Button7 belongs to the wide A6 tab: it changes font 5, that format's name font, and draws
// preview 2.
void TestEnvelopeOptions::fontDialogs()
{
    Environment env;
    TForm9 d;
    d.show();
    // Cancelled: nothing changes, nothing is drawn.
    const int draws = d.drawCount(2);
    const envelope::Font before = d.envelopeFont(5);
    QTest::mouseClick(d.findChild<QPushButton*>("Button7"), Qt::LeftButton);
    QCOMPARE(env.dialogs.calls(Kind::Font).size(), 1);
    // The font dialog opens on the current face.
    QCOMPARE(env.dialogs.calls(Kind::Font)[0].text, QStringLiteral("Arial"));
    QCOMPARE(d.envelopeFont(5), before);
    QCOMPARE(d.drawCount(2), draws);
    // Confirmed: face, size, styles and colour; that tab's preview is drawn.
    QFont chosen(QStringLiteral("DejaVu Serif"));
    chosen.setPointSize(30);
    chosen.setItalic(true);
    chosen.setUnderline(true);
    // Blue as a QColor is stored as 0xFF0000, by the byte order colourNumber uses.
    env.dialogs.answerFont(chosen, QColor(0, 0, 255));
    QTest::mouseClick(d.findChild<QPushButton*>("Button7"), Qt::LeftButton);
    const envelope::Font f = d.envelopeFont(5);
    QCOMPARE(f.name, QStringLiteral("DejaVu Serif"));
    QCOMPARE(f.size, 30);
    QCOMPARE(f.colour, 0xFF0000);
    QVERIFY(f.italic && f.underline && !f.bold && !f.strikeOut);
    QCOMPARE(d.drawCount(2), draws + 1);
    QCOMPARE(d.format(2).fonts[envelope::NameFont], f);
    // The reduced size follows: 30 x 1.5 / 4 = 11.25 -> 11 points.
    QCOMPARE(envelope::previewSheet(d.format(2), {}, 1.5).sizes[envelope::NameFont], 11L);
}

// 112 keys are 12 fonts × 7 entries, then 24 margins, then 4 boxes: fonts take indices 0 to 83,
// margins 84 to 107, boxes 108 to 111.
void TestEnvelopeOptions::okWritesTheKeysInOrder()
{
    Environment env;
    TForm9 d;
    d.show();
    d.SpinEdits[23]->setValue(100);
    d.CheckBoxes[2]->setChecked(false);
    d.Button1->click();
    QVERIFY(!d.isVisible());
    // Lines end in CRLF, so splitting on '\n' leaves the '\r' on each line, including the section
    // header.
    const QList<QByteArray> lines = iniText().split('\n');
    QCOMPARE(lines.first(), QByteArray("[Umschlag]\r"));
    QList<QByteArray> keys;
    for (const QByteArray& line : lines.mid(1))
        if (!line.isEmpty()) keys << line.left(line.indexOf('='));
    QCOMPARE(keys.size(), 112);
    QCOMPARE(keys.mid(0, 7), (QList<QByteArray>{"Font1_Groesse", "Font1_Color", "Font1_Name", "Font1_Bold",
                                                "Font1_Italic", "Font1_StrikeOut", "Font1_Underline"}));
    QCOMPARE(keys.at(83), QByteArray("Font12_Underline"));
    QCOMPARE(keys.at(84), QByteArray("SpinEdit1"));
    QCOMPARE(keys.at(107), QByteArray("SpinEdit24"));
    QCOMPARE(keys.at(108), QByteArray("CheckBox1"));
    QCOMPARE(keys.at(111), QByteArray("CheckBox4"));
    const QByteArray text = iniText();
    QVERIFY(text.contains("Font1_Groesse=8\r\nFont1_Color=-2147483640\r\nFont1_Name=Arial\r\nFont1_Bold=0\r\n"));
    // Font 3 is the A6 town font, 26 pt and bold by default.
    QVERIFY(text.contains("Font3_Groesse=26\r\nFont3_Color=-2147483640\r\nFont3_Name=Arial\r\nFont3_Bold=1\r\n"));
    QVERIFY(text.contains("Font6_Groesse=24\r\n"));
    QVERIFY(text.contains("SpinEdit24=100\r\n"));
    QVERIFY(text.contains("CheckBox3=0\r\nCheckBox4=1\r\n"));
}

void TestEnvelopeOptions::storedValuesAreLoaded()
{
    Environment env;
    // Section and key names match regardless of case.
    writeIni("[umschlag]\r\nfont2_groesse=14\r\nFont2_Color=255\r\nFont2_Name=Courier New\r\n"
             "Font2_Bold=1\r\nFont2_Underline=1\r\nFont2_Italic=ja\r\n"
             "SpinEdit4=999\r\nSpinEdit5=0x1F\r\nSpinEdit6=abc\r\nCheckBox1=0\r\n");
    TForm9 d;
    const envelope::Font f = d.envelopeFont(2);
    QCOMPARE(f.size, 14);
    QCOMPARE(f.colour, 255);
    QCOMPARE(f.name, QStringLiteral("Courier New"));
    // "ja" is not read as true, so italic stays off.
    QVERIFY(f.bold && f.underline && !f.italic && !f.strikeOut);
    QCOMPARE(d.SpinEdits[3]->value(), 162); // clamped
    // Hexadecimal is accepted: 0x1F is 31.
    QCOMPARE(d.SpinEdits[4]->value(), 31);
    QCOMPARE(d.SpinEdits[5]->value(), 80); // not a number: kept
    QVERIFY(!d.CheckBoxes[0]->isChecked());
    // CheckBox2 has no key here and keeps its default.
    QVERIFY(d.CheckBoxes[1]->isChecked());
    QCOMPARE(d.envelopeFont(1).size, 8);
}

void TestEnvelopeOptions::cancelRestoresStoredValues()
{
    Environment env;
    TForm9 d;
    d.show();
    d.SpinEdits[2]->setValue(60);
    d.Button1->click(); // stores everything
    d.show();
    d.SpinEdits[2]->setValue(70);
    d.CheckBoxes[0]->setChecked(false);
    QFont big(QStringLiteral("Arial"));
    big.setPointSize(40);
    env.dialogs.answerFont(big);
    // The scripted answer makes this font dialog confirm 40 pt for font 1, the A6 sender font.
    d.Button3Click();
    QCOMPARE(d.envelopeFont(1).size, 40);
    const int draws = d.drawCount(4);
    d.Button2->click();
    QVERIFY(!d.isVisible());
    QCOMPARE(d.SpinEdits[2]->value(), 60);
    QVERIFY(d.CheckBoxes[0]->isChecked());
    QCOMPARE(d.envelopeFont(1).size, 8);
    // Cancelling redraws every preview, A4's too, although nothing on that tab changed.
    QVERIFY(d.drawCount(4) > draws); // every preview drawn again
    // Closing with the close box keeps unconfirmed values.
    d.show();
    d.SpinEdits[2]->setValue(71);
    QVERIFY(d.close());
    QCOMPARE(d.SpinEdits[2]->value(), 71);
    // The close box hides without restoring and without writing: the file still holds the 60
    // stored by OK.
    QCOMPARE(env.ini().readInteger("Umschlag", "SpinEdit3", -1), 60);
}

void TestEnvelopeOptions::cancelWithoutStoredSection()
{
    Environment env;
    TForm9 d;
    // Changed and left with the close box: shown again with the change,
    // since no key is stored that would reload it.
    d.show();
    d.SpinEdits[2]->setValue(70);
    QVERIFY(d.close());
    d.show();
    // The close box does not restore, and showing again finds no stored keys to reload.
    QCOMPARE(d.SpinEdits[2]->value(), 70);
    // "&Abbrechen" gives back the state the dialog was shown with, also
    // before "&OK" has ever been pressed.
    d.SpinEdits[2]->setValue(80);
    d.CheckBoxes[1]->setChecked(false);
    QFont big(QStringLiteral("Arial"));
    big.setPointSize(40);
    env.dialogs.answerFont(big);
    d.Button6Click();
    QCOMPARE(d.envelopeFont(4).size, 40);
    // The restored state covers margins, boxes and fonts: font 4 is the wide A6 sender font, the
    // same as format 2's fonts[0].
    d.Button2->click();
    QVERIFY(!d.isVisible());
    QCOMPARE(d.SpinEdits[2]->value(), 70);
    QVERIFY(d.CheckBoxes[1]->isChecked());
    QCOMPARE(d.envelopeFont(4).size, 8);
    QCOMPARE(d.format(2).fonts[0].size, 8);
    // Nothing is written on cancel, so the file stays empty.
    QVERIFY(iniText().isEmpty());
    d.show();
    QCOMPARE(d.SpinEdits[2]->value(), 70);
}

void TestEnvelopeOptions::namedChangeHandlers()
{
    Environment env;
    TForm9 d;
    // One handler per format, each redrawing its own preview unless the
    // field has just been emptied.
    using Handler = void (TForm9::*)(const QString&);
    const Handler handlers[] = {&TForm9::SpinEdit1Change, &TForm9::SpinEdit7Change, &TForm9::SpinEdit13Change,
                                &TForm9::SpinEdit19Change};
    for (int k = 1; k <= 4; ++k) {
        std::array<int, 4> before{};
        for (int j = 1; j <= 4; ++j) before[size_t(j - 1)] = d.drawCount(j);
        (d.*handlers[k - 1])(QStringLiteral("12"));
        (d.*handlers[k - 1])(QString());
        for (int j = 1; j <= 4; ++j) QCOMPARE(d.drawCount(j), before[size_t(j - 1)] + (j == k ? 1 : 0));
    }
    // Typing into a margin of the A5 tab and its "drucken" box reach A5's.
    const int a5 = d.drawCount(3);
    // SpinEdits[14] is A5's third margin. Setting it and clicking CheckBoxes[2] each draw preview
    // 3 once.
    d.SpinEdits[14]->setValue(20);
    d.CheckBoxes[2]->click();
    QCOMPARE(d.drawCount(3), a5 + 2);
}

void TestEnvelopeOptions::showingSelectsA6AndReloads()
{
    Environment env;
    writeIni("[Umschlag]\r\nSpinEdit20=33\r\n");
    TForm9 d;
    d.show();
    d.PageControl1->setCurrentIndex(3);
    d.SpinEdits[19]->setValue(44);
    d.SpinEdits[18]->setValue(9);
    // To the front while open: nothing is reloaded.
    widgets::toFront(&d);
    QCOMPARE(d.SpinEdits[19]->value(), 44);
    QCOMPARE(d.PageControl1->currentIndex(), 3);
    d.hide();
    // Showing a hidden dialog selects the first tab and reloads stored keys, so SpinEdit20 returns
    // to 33.
    widgets::toFront(&d);
    QCOMPARE(d.PageControl1->currentIndex(), 0);
    QCOMPARE(d.SpinEdits[19]->value(), 33);
    QCOMPARE(d.SpinEdits[18]->value(), 9); // no key: kept
}

void TestEnvelopeOptions::previewSenderFromTheMenuChoice()
{
    Environment env;
    makeTable(env.work.path(), {});
    writeIni("[Benutzer1]\r\nName=Anna\r\n[Benutzer2]\r\nName=Bernd\r\nStrasse=Weg 2\r\nOrt=22222 Bach\r\n");
    auto w = env.start();
    TForm9 d;
    // The sender defaults to the Benutzer1 section.
    QCOMPARE(d.previewSender().name, QStringLiteral("Anna"));
    d.show();
    w->N21->trigger();
    // Open: the preview keeps its sender until the dialog is shown again.
    QCOMPARE(d.previewSender().name, QStringLiteral("Anna"));
    d.hide();
    // Showing the dialog through the menu picks up the sender from Benutzer2, after N21 has been
    // triggered.
    w->Briefumschlagdruck1->trigger();
    QVERIFY(d.isVisible());
    QCOMPARE(d.previewSender().name, QStringLiteral("Bernd"));
    QCOMPARE(d.previewSender().street, QStringLiteral("Weg 2"));
    QCOMPARE(d.previewSender().place, QStringLiteral("22222 Bach"));
}

void TestEnvelopeOptions::writeErrorKeepsDialogOpen()
{
    Environment env;
    // A directory where the settings file should be makes writing fail.
    QVERIFY(QDir(env.program.path()).mkdir(QStringLiteral("adr.ini")));
    TForm9 d;
    d.show();
    d.SpinEdits[0]->setValue(9);
    QTest::mouseClick(d.Button1, Qt::LeftButton);
    const auto errors = env.dialogs.calls(Kind::Error);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors[0].text,
             QStringLiteral("nach %1 kann nicht geschrieben werden: %2")
                 .arg(QString::fromStdString(app::settingsPath()), QStringLiteral("ist keine gewöhnliche Datei")));
    // On the write error the dialog stays open and keeps the unsaved value.
    QVERIFY(d.isVisible());
    QCOMPARE(d.SpinEdits[0]->value(), 9);
    // rmdir only succeeds on an empty directory, so it also confirms nothing was written into it.
    QVERIFY(QDir(env.program.path()).rmdir(QStringLiteral("adr.ini")));
}

void TestEnvelopeOptions::menuShowsTheDialog()
{
    Environment env;
    makeTable(env.work.path(), {});
    auto w = env.start();
    TForm9 d;
    QCOMPARE(w->Briefumschlagdruck1->text(), QStringLiteral("&Briefumschlagdruck"));
    QCOMPARE(w->Briefumschlagdruck1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F3));
    // The shortcut works from the main window's edit field. The dialog it shows is the one
    // constructed here, which Form9 points to.
    QTest::keyClick(w->Edit1, Qt::Key_F3, Qt::ControlModifier);
    QVERIFY(d.isVisible());
}

QTEST_MAIN(TestEnvelopeOptions)
#include "test_envelope_options.moc"
