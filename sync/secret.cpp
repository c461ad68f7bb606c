/*
 * Stores, reads and removes the password with qtkeychain jobs, under one fixed service name and a
 * user@server key. Each job is run synchronously by finish, which spins a local event loop until
 * the job's finished signal arrives or a ten-second timer fires, and which reports the error text
 * through `why`.
 */
#include "sync/secret.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

namespace davsync::secret {

namespace {

constexpr int kStoreTimeout = 10000;

QString keyOf(const QString& server, const QString& user) { return user + QLatin1Char('@') + server; }

// Runs a job to its end (or the timeout); true when it succeeded.
bool finish(QKeychain::Job& job, QString* why)
{
    // The job lives on the caller's stack, so auto-delete must stay off.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    bool done = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(kStoreTimeout, &loop, &QEventLoop::quit);
    job.start();
    // The loop runs only when finished did not already come during start; meanwhile user input
    // events are held back.
    if (!done) loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!done) {
        if (why) *why = QStringLiteral("Der Passwortspeicher antwortet nicht.");
        return false;
    }
    if (job.error() != QKeychain::NoError) {
        if (why) *why = job.errorString();
        return false;
    }
    return true;
}

} // namespace

QString read(const QString& server, const QString& user, QString* why)
{
    QKeychain::ReadPasswordJob job(QStringLiteral("Kontaktei"));
    job.setKey(keyOf(server, user));
    // A failed read gives the empty text, the same as when no password is stored.
    return finish(job, why) ? job.textData() : QString();
}

bool write(const QString& server, const QString& user, const QString& password, QString* why)
{
    QKeychain::WritePasswordJob job(QStringLiteral("Kontaktei"));
    job.setKey(keyOf(server, user));
    job.setTextData(password);
    return finish(job, why);
}

bool remove(const QString& server, const QString& user)
{
    QKeychain::DeletePasswordJob job(QStringLiteral("Kontaktei"));
    job.setKey(keyOf(server, user));
    return finish(job, nullptr);
}

} // namespace davsync::secret
