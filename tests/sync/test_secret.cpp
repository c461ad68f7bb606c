// The password in a real secret store: a D-Bus session bus and
// gnome-keyring-daemon (its keyring unlocked with a throwaway password, in
// a throwaway home) started by the test, as a desktop session has them.
// Its own program: the process's first D-Bus connection must go to this
// bus.
#include "sync/secret.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

class SecretStore {
public:
    ~SecretStore()
    {
        for (QProcess* p : {&keyring_, &bus_})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
    }
    // False with the reason when the store does not come up.
    bool start(std::string& why)
    {
        if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty()) {
            why = "gnome-keyring-daemon is not installed";
            return false;
        }
        const QString address = QStringLiteral("unix:path=") + home_.filePath(QStringLiteral("bus"));
        bus_.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--address=") + address});
        const QDeadlineTimer deadline(10000);
        while (!QFile::exists(home_.filePath(QStringLiteral("bus"))) && !deadline.hasExpired()) QThread::msleep(50);
        if (!QFile::exists(home_.filePath(QStringLiteral("bus")))) {
            why = "dbus-daemon did not start";
            return false;
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        qputenv("HOME", home_.path().toUtf8());
        qputenv("XDG_DATA_HOME", home_.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_RUNTIME_DIR", home_.path().toUtf8());
        keyring_.setProcessChannelMode(QProcess::MergedChannels);
        keyring_.setStandardOutputFile(QProcess::nullDevice());
        keyring_.start(
            QStringLiteral("gnome-keyring-daemon"),
            {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        if (!keyring_.waitForStarted(10000)) {
            why = "gnome-keyring-daemon did not start";
            return false;
        }
        keyring_.write("wegwerf");
        keyring_.closeWriteChannel();
        return true;
    }

private:
    QTemporaryDir home_;
    QProcess bus_, keyring_;
};

TEST(SecretStoreTest, APasswordIsKeptPerServerAndUserAndRemoved)
{
    SecretStore store;
    std::string why;
    ASSERT_TRUE(store.start(why)) << why;
    const QString server = QStringLiteral("dav.example.org");

    // The daemon takes a moment to claim its name on the bus.
    QString reason;
    bool written = false;
    const QDeadlineTimer deadline(20000);
    while (!(written = davsync::secret::write(server, QStringLiteral("anna"), QStringLiteral("gehe im"), &reason)) &&
           !deadline.hasExpired())
        QThread::msleep(200);
    ASSERT_TRUE(written) << reason.toStdString();
    EXPECT_EQ(davsync::secret::read(server, QStringLiteral("anna")), QStringLiteral("gehe im"));
    EXPECT_EQ(davsync::secret::read(server, QStringLiteral("bernd")), QString());
    EXPECT_EQ(davsync::secret::read(QStringLiteral("other.example.org"), QStringLiteral("anna")), QString());

    ASSERT_TRUE(davsync::secret::write(server, QStringLiteral("anna"), QStringLiteral("neu")));
    EXPECT_EQ(davsync::secret::read(server, QStringLiteral("anna")), QStringLiteral("neu"));
    EXPECT_TRUE(davsync::secret::remove(server, QStringLiteral("anna")));
    QString gone;
    EXPECT_EQ(davsync::secret::read(server, QStringLiteral("anna"), &gone), QString());
}

} // namespace
