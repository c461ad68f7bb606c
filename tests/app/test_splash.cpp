// The splash screen: the user's address from sender address 1, and that it
// is on the screen, painted, before the main window is built.
#include "app_support.h"

#include "app/splash.h"

#include <QPlainTextEdit>

using namespace kt_test;

namespace {

// Notes, when the main window gets its first child, whether the splash screen
// was up and painted by then.
class FirstChildWatch : public QObject {
public:
    explicit FirstChildWatch(const TForm3& splash) : splash_(splash) {}
    bool seen = false;
    bool splashPainted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!seen && event->type() == QEvent::ChildAdded && qobject_cast<TForm1*>(watched)) {
            seen = true;
            splashPainted = splash_.isVisible() && splash_.paintCount() > 0;
        }
        return false;
    }

private:
    const TForm3& splash_;
};

} // namespace

class TestSplash : public QObject {
    Q_OBJECT
private slots:
    void userAddress_data();
    void userAddress();
    void paintedAtOnceWithItsArtwork();
    void upBeforeTheMainWindowIsBuilt();
};

void TestSplash::userAddress_data()
{
    QTest::addColumn<QStringList>("stored"); // Name, Strasse, Ort; empty list: no file
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("first start") << QStringList{} << QStringList{QStringLiteral("unbekannt"), QString(), QString()};
    QTest::newRow("empty name stays empty") << QStringList{QString(), QStringLiteral("Weg 1"), QString()}
                                            << QStringList{QString(), QStringLiteral("Weg 1"), QString()};
    const QStringList full{QStringLiteral("Jürgen Weiß"), QStringLiteral("Große Straße 5"),
                           QStringLiteral("12345 Köln")};
    QTest::newRow("sender 1 stored") << full << full;
}

void TestSplash::userAddress()
{
    QFETCH(QStringList, stored);
    QFETCH(QStringList, shown);
    Environment env;
    if (!stored.isEmpty()) {
        auto ini = env.ini();
        ini.writeString("Benutzer1", "Name", widgets::toCp1252(stored[0]));
        ini.writeString("Benutzer1", "Strasse", widgets::toCp1252(stored[1]));
        ini.writeString("Benutzer1", "Ort", widgets::toCp1252(stored[2]));
    }
    TForm3 splash;
    QCOMPARE((QStringList{splash.Label1->text(), splash.Label2->text(), splash.Label3->text()}), shown);
    QCOMPARE(splash.Panel2->text(), QStringLiteral("Dieses Programm ist eingerichtet für:"));
}

void TestSplash::paintedAtOnceWithItsArtwork()
{
    Environment env;
    TForm3 splash;
    splash.showAtOnce();
    QVERIFY(splash.isVisible());
    QVERIFY(splash.paintCount() > 0);
    QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(splash.size(), QSize(396, 243));

    const QPixmap art = TForm3::artwork();
    QCOMPARE(art.size(), QSize(395, 242));
    const QImage img = art.toImage();
    // The lower part, where the panel and the labels lie, is plain white.
    for (int y = 125; y < img.height(); y += 3)
        for (int x = 0; x < img.width(); x += 3) QCOMPARE(img.pixelColor(x, y), QColor(Qt::white));

    // Drawn unscaled, the black panel framing it by two pixels.
    const QImage shown = splash.grab().toImage();
    QCOMPARE(shown.pixelColor(0, 0), QColor(Qt::black));
    QCOMPARE(shown.pixelColor(1, 120), QColor(Qt::black));
    QCOMPARE(shown.pixelColor(2 + 10, 2 + 10), img.pixelColor(10, 10));
    QCOMPARE(shown.pixelColor(2 + 30, 2 + 200), QColor(Qt::white));
}

void TestSplash::upBeforeTheMainWindowIsBuilt()
{
    Environment env;
    makeTable(env.work.path(), {{{"NAME", "Adam"}}});
    // The start-up sequence: splash, the windows, splash gone, then the loop.
    auto splash = std::make_unique<TForm3>();
    FirstChildWatch watch(*splash);
    qApp->installEventFilter(&watch);
    splash->showAtOnce();
    TForm1 mainWindow;
    qApp->removeEventFilter(&watch);
    QVERIFY(watch.seen);
    QVERIFY(watch.splashPainted);
    QVERIFY(!mainWindow.isVisible());
    splash.reset();
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
}

QTEST_MAIN(TestSplash)
#include "test_splash.moc"
