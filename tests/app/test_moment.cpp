// The wait panel: its design, and the scope that shows it around a piece of
// work and hides it again, also when the work fails.
#include "app/moment.h"

#include <QApplication>
#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>
#include <QTest>

#include <stdexcept>

class TestMoment : public QObject {
    Q_OBJECT
private slots:
    void design();
    void scopeShowsPaintedAndHides();
    void scopeHidesOnError();
    void centredFirstThenKeepsItsPlace();
    void progressFillsTheBarAndWindowsStayOpen();
};

void TestMoment::design()
{
    TForm2 panel;
    QVERIFY(panel.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(!(panel.windowFlags() & Qt::WindowStaysOnTopHint));
    QCOMPARE(panel.size(), QSize(348, 158));
    QCOMPARE(panel.Panel1->objectName(), QStringLiteral("Panel1"));
    QCOMPARE(panel.Panel1->geometry(), QRect(0, 0, 348, 158));
    QCOMPARE(panel.Panel1->caption(), QStringLiteral("Einen Moment bitte ..."));
    const QFont f = panel.Panel1->font();
    QCOMPARE(f.family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(f.pixelSize(), 24);
    QVERIFY(f.bold());
    QCOMPARE(panel.Panel1->palette().color(QPalette::WindowText), QColor(0, 0, 0x80));
    QVERIFY(!panel.isVisible());
}

void TestMoment::scopeShowsPaintedAndHides()
{
    TForm2 panel;
    {
        TForm2::Scope scope(&panel);
        QVERIFY(panel.isVisible());
        // Painted before the work starts: the caption is on the screen.
        const QImage shot = panel.grab().toImage();
        bool navy = false;
        for (int y = 0; y < shot.height() && !navy; ++y)
            for (int x = 0; x < shot.width() && !navy; ++x) navy = shot.pixelColor(x, y) == QColor(0, 0, 0x80);
        QVERIFY(navy);
    }
    QVERIFY(!panel.isVisible());
    // Without a panel the scope does nothing.
    TForm2::Scope none(nullptr);
}

void TestMoment::scopeHidesOnError()
{
    TForm2 panel;
    try {
        TForm2::Scope scope(&panel);
        throw std::runtime_error("nach /x kann nicht geschrieben werden");
    } catch (const std::runtime_error&) {
        QVERIFY(!panel.isVisible());
    }
}

void TestMoment::centredFirstThenKeepsItsPlace()
{
    TForm2 panel;
    {
        TForm2::Scope scope(&panel);
    }
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(panel.geometry().center(), screen.center());
    panel.move(40, 50);
    {
        TForm2::Scope scope(&panel);
    }
    QCOMPARE(panel.pos(), QPoint(40, 50));
}

void TestMoment::progressFillsTheBarAndWindowsStayOpen()
{
    TForm2 panel;
    QCOMPARE(panel.ProgressBar1->parentWidget(), panel.Panel1);
    QVERIFY(!panel.ProgressBar1->isTextVisible());
    // Under the caption, inside the lowered bevel.
    const QRect bar = panel.ProgressBar1->geometry();
    QVERIFY(bar.top() > 79 + 12 && bar.bottom() < 158 - 16 && bar.left() > 16 && bar.right() < 348 - 16);
    QVERIFY(bar.height() <= 8);

    QWidget other;
    other.show();
    {
        TForm2::Scope scope(&panel);
        QCOMPARE(panel.ProgressBar1->value(), 0);
        QVERIFY(TForm2::busy());
        // No window closes while the work runs.
        QVERIFY(!other.close());
        QVERIFY(other.isVisible());
        QTest::qWait(120);
        scope.progress(1, 4);
        QCOMPARE(panel.ProgressBar1->value(), panel.ProgressBar1->maximum() / 4);
        // The end is always shown, however soon it comes.
        scope.progress(4, 4);
        QCOMPARE(panel.ProgressBar1->value(), panel.ProgressBar1->maximum());
    }
    QVERIFY(!panel.isVisible());
    QVERIFY(!TForm2::busy());
    QVERIFY(other.close());
    // The next showing starts empty.
    {
        TForm2::Scope scope(&panel);
        QCOMPARE(panel.ProgressBar1->value(), 0);
        scope.progress(0, 0); // an empty table: complete at once
        QCOMPARE(panel.ProgressBar1->value(), panel.ProgressBar1->maximum());
    }
}

QTEST_MAIN(TestMoment)
#include "test_moment.moc"
