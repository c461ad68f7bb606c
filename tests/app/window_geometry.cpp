// The main window's stored bounds on a real X server (run by on_x_server.sh,
// with and without a window manager): a start, close and restart leaves the
// window exactly where and how large it was.
#include "app_support.h"

using namespace kt_test;

namespace {
QRect stored(const Environment& env)
{
    auto ini = env.ini();
    return QRect(ini.readInteger("Fenster1024x768", "Left", -1), ini.readInteger("Fenster1024x768", "Top", -1),
                 ini.readInteger("Fenster1024x768", "Width", -1), ini.readInteger("Fenster1024x768", "Height", -1));
}

bool underWindowManager() { return !qEnvironmentVariableIsEmpty("KT_WINDOW_MANAGER"); }
} // namespace

class TestWindowGeometry : public QObject {
    Q_OBJECT
private slots:
    void boundsSurviveRestarts_data();
    void boundsSurviveRestarts();
};

void TestWindowGeometry::boundsSurviveRestarts_data()
{
    QTest::addColumn<QRect>("first"); // what the settings hold before the first start
    QTest::newRow("defaults") << QRect();
    QTest::newRow("stored") << QRect(120, 90, 700, 520);
}

void TestWindowGeometry::boundsSurviveRestarts()
{
    QFETCH(QRect, first);
    Environment env;
    makeTable(env.work.path(), {{{"NAME", "Adam"}}});
    QRect expected(2, 2, 608, 428);
    if (!first.isNull()) {
        auto ini = env.ini();
        ini.writeInteger("Fenster1024x768", "Left", first.left());
        ini.writeInteger("Fenster1024x768", "Top", first.top());
        ini.writeInteger("Fenster1024x768", "Width", first.width());
        ini.writeInteger("Fenster1024x768", "Height", first.height());
        expected = first;
    }
    for (int run = 1; run <= 5; ++run) {
        auto w = env.start();
        QVERIFY(w->isVisible());
        // The window manager frames the window a moment after it is shown.
        QTRY_COMPARE(w->frameGeometry(), expected);
        if (underWindowManager()) QVERIFY2(w->frameGeometry() != w->geometry(), "the window manager drew no frame");
        QTest::qWait(200); // nothing moves afterwards
        QCOMPARE(w->frameGeometry(), expected);
        if (run == 3) {
            // Moved and enlarged by the user: the next starts keep that.
            expected = QRect(60, 50, expected.width() + 40, expected.height() + 30);
            w->move(expected.topLeft());
            w->resize(w->size() + QSize(40, 30));
            QTRY_COMPARE(w->frameGeometry(), expected);
        }
        QVERIFY(w->close());
        QCOMPARE(stored(env), expected);
    }
}

QTEST_MAIN(TestWindowGeometry)
#include "window_geometry.moc"
