// Shared by the large display tests: the main window with both large display
// windows and their options dialog, built in the program's order, and a cap
// on the size of written files that makes a settings write fail part-way.
#pragma once

#include "app/Grossanzeige.h"
#include "app/Grossanzeige_2.h"
#include "app/optio_grossanzeige.h"
#include "app_support.h"

#include <csignal>
#include <sys/resource.h>

namespace kt_test {

// One run of the program: the main window, window 1, window 2 and the
// options dialog, created in this order and destroyed in reverse.
class Run {
public:
    explicit Run(Environment& env) : w(env.start())
    {
        one = std::make_unique<TForm8>();
        two = std::make_unique<TForm10>();
        options = std::make_unique<TForm7>();
        // The main window stays the active one, as at program start (the
        // offscreen platform activates every window it shows, a moment later).
        QTest::qWait(20);
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w.get())) qWarning("main window not active");
    }
    ~Run()
    {
        options.reset();
        two.reset();
        one.reset();
        w.reset();
    }
    // Leaves the program as the user does, storing what closing stores.
    void close() { w->close(); }

    std::unique_ptr<TForm1> w;
    std::unique_ptr<TForm8> one;
    std::unique_ptr<TForm10> two;
    std::unique_ptr<TForm7> options;
};

// While it lives, no file of this process may grow past `bytes`: a write of
// the settings file that would make it larger fails.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old_;
        small.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    struct rlimit old_ {};
    void (*oldHandler_)(int) = nullptr;
};

// The keys of a section in the order the file holds them.
inline QStringList keysOf(const QByteArray& ini, const QByteArray& section)
{
    QStringList keys;
    bool inside = false;
    for (const QByteArray& raw : ini.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inside = line == "[" + section + "]";
            continue;
        }
        if (inside && line.contains('=')) keys << QString::fromLatin1(line.left(line.indexOf('=')));
    }
    return keys;
}

} // namespace kt_test
