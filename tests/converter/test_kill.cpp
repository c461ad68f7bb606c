// A process killed at any moment of the conversion leaves under the address
// table's names either the old table or the converted one, whole, and the
// main program opens what is there (the old table through the converter).
#include "converter_support.h"

#include <QElapsedTimer>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

using namespace kt_test;
namespace fs = std::filesystem;

namespace {

// Runs the conversion in a child process in `dir`; kills it after
// `delayUs` microseconds (never when negative). Returns whether the child
// had started the conversion and whether it had finished it.
std::pair<bool, bool> convertInChild(const QString& dir, long delayUs)
{
    int pipefd[2];
    if (::pipe(pipefd) != 0) return {false, false};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipefd[0]);
        QDir::setCurrent(dir);
        widgets::ScriptedDialogs dialogs;
        Program p;
        (void)!::write(pipefd[1], "B", 1);
        p.form1->Button2Click();
        if (dialogs.calls().size() == 1 && dialogs.calls().front().kind == widgets::ScriptedDialogs::Kind::Message)
            (void)!::write(pipefd[1], "E", 1);
        ::_exit(0);
    }
    ::close(pipefd[1]);
    if (delayUs >= 0) {
        ::usleep(useconds_t(delayUs));
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    char report[2] = {};
    ssize_t n = ::read(pipefd[0], report, 2);
    ::close(pipefd[0]);
    return {n >= 1, n == 2 && report[1] == 'E'};
}

void copyFolder(const QString& from, const QString& to)
{
    fs::remove_all(to.toStdString());
    fs::copy(from.toStdString(), to.toStdString());
}

} // namespace

class TestKill : public QObject {
    Q_OBJECT

private slots:
    void killedConversionLeavesOneTableWhole();
};

void TestKill::killedConversionLeavesOneTableWhole()
{
    QTemporaryDir root;
    const QString model = root.path() + "/model";
    const QString work = root.path() + "/work";
    QDir().mkpath(model);
    std::vector<Address> records;
    std::vector<std::string> live;
    for (int i = 0; i < 3000; ++i) {
        Address a{"Name" + std::to_string((i * 7919) % 3000 + 10000), "V" + std::to_string(i), "Ort", i % 10 == 3};
        records.push_back(a);
        if (!a.deleted) live.push_back(a.name);
    }
    std::sort(live.begin(), live.end());
    {
        const QString previous = QDir::currentPath();
        QDir::setCurrent(model);
        makeOldTable(records);
        makeNewTable();
        QDir::setCurrent(previous);
    }

    // How long a whole conversion takes, as the range of kill times.
    copyFolder(model, work);
    QElapsedTimer clock;
    clock.start();
    auto [started, finished] = convertInChild(work, -1);
    QVERIFY(started && finished);
    // The machine's speed varies: the range follows what the kills hit.
    long span = long(clock.nsecsElapsed() / 1000);

    std::mt19937 random(20261215);
    int interrupted = 0, oldSeen = 0, newSeen = 0;
    for (int round = 0; round < 40; ++round) {
        copyFolder(model, work);
        // Some kills come too late, so that the finished conversion is seen too.
        const long delay = std::uniform_int_distribution<long>(0, span + span / 2)(random);
        auto [began, done] = convertInChild(work, delay);
        if (began && !done) ++interrupted;
        if (done) span = span * 4 / 5;
        if (!began) span = span * 5 / 4;

        // What the main program finds: the converted table, or the old one
        // (which it hands to the converter), with every live address.
        const QString previous = QDir::currentPath();
        QDir::setCurrent(work);
        Opened o = openAsMainProgram();
        QDir::setCurrent(previous);
        QVERIFY2(o.ok, o.error.c_str());
        QVERIFY2(o.fieldCount == 15 || o.fieldCount == 19, qPrintable(QString::number(o.fieldCount)));
        (o.fieldCount == 15 ? oldSeen : newSeen)++;
        QCOMPARE(o.names, live);
        QVERIFY2(o.problems.empty(), o.problems.empty() ? "" : o.problems.front().c_str());
        if (o.fieldCount == 19) QCOMPARE(o.birthdays, std::vector<std::string>(live.size(), ""));
    }
    qInfo("%d of 40 kills during the conversion; old table found %d times, new one %d times", interrupted, oldSeen,
          newSeen);
    QVERIFY(interrupted >= 8);
    QVERIFY(oldSeen > 0);
    QVERIFY(newSeen > 0);
}

QTEST_MAIN(TestKill)
#include "test_kill.moc"
