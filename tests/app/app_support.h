// Shared by the main program's window tests: a temporary program folder and
// working directory, address tables made through the engine, scripted
// dialogs, and starting the real main window.
#pragma once

#include "app/environment.h"
#include "app/main.h"
#include "settings/inifile.h"
#include "table/catalogue.h"
#include "table/dbf.h"
#include "table/layout.h"
#include "table/table.h"
#include "widgets/codec.h"
#include "widgets/dbedit.h"
#include "widgets/dbgrid.h"
#include "widgets/scripted_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kt_test {

// One address: field name -> text (UTF-8 literals).
using Record = std::map<std::string, QString>;

// Creates "Kontaktei.dbf" with its eleven index files in dir, of the current
// layout or the old one (the first 15 fields), filled through the engine.
inline void makeTable(const QString& dir, const std::vector<Record>& records,
                      int fieldCount = int(table::catalogue::kLayout.size()))
{
    const std::vector<table::FieldDef> fields = table::addressFields(size_t(fieldCount));
    std::vector<std::pair<std::string, std::string>> indexes;
    std::vector<std::string> files;
    for (const auto& ix : table::catalogue::kIndexFiles) {
        indexes.emplace_back(std::string(ix.file), std::string(ix.field));
        files.emplace_back(ix.file);
    }
    const std::string base = QFile::encodeName(dir + QStringLiteral("/")).toStdString();
    const std::string path = base + std::string(table::catalogue::kTableFile);
    table::createTable(path, fields, indexes);
    if (records.empty()) return;
    table::Table t;
    t.setTableName(path);
    t.setIndexFiles(files);
    t.open();
    for (const Record& r : records) {
        t.insert();
        for (const auto& [field, text] : r) t.setText(t.fieldIndex(field), widgets::toCp1252(text));
        t.post();
    }
    t.close();
}

// A program folder and a working directory of their own, a chosen screen
// size and scripted dialogs, for as long as the object lives.
class Environment {
public:
    explicit Environment(QSize screen = QSize(1024, 768)) : oldCwd_(QDir::currentPath())
    {
        QApplication::setQuitOnLastWindowClosed(false);
        app::setProgramFolder(program.path());
        app::setScreenSize(screen);
        QDir::setCurrent(work.path());
    }
    ~Environment()
    {
        QDir::setCurrent(oldCwd_);
        app::setProgramFolder(QString());
        app::setScreenSize(QSize());
    }

    QString workFile(const QString& name) const { return work.path() + QLatin1Char('/') + name; }
    QString programFile(const QString& name) const { return program.path() + QLatin1Char('/') + name; }
    settings::IniFile ini() const { return settings::IniFile(app::settingsPath()); }

    // Builds the main window (its creation reads the settings), shows it and
    // waits until it is active, as at program start.
    std::unique_ptr<TForm1> start()
    {
        auto w = std::make_unique<TForm1>();
        w->show();
        // A window that hands over to the converter closes at once.
        (void)QTest::qWaitFor([&w] { return !w->isVisible() || w->windowHandle()->isExposed(); });
        if (w->isVisible()) {
            w->activateWindow();
            QApplication::setActiveWindow(w.get());
            if (!QTest::qWaitForWindowActive(w.get())) qWarning("main window not active");
        }
        return w;
    }

    QTemporaryDir program;
    QTemporaryDir work;
    widgets::ScriptedDialogs dialogs;

private:
    QString oldCwd_;
};

// Writes the settings file as given (bytes as they stand on disk).
inline void writeIni(const QByteArray& text)
{
    QFile f(QString::fromStdString(app::settingsPath()));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// The settings file's bytes; empty when there is none.
inline QByteArray iniText()
{
    QFile f(QString::fromStdString(app::settingsPath()));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// (Re)starts the main window in a fresh environment over a table of these
// records; the previous window and environment end first.
inline void restart(std::unique_ptr<Environment>& env, std::unique_ptr<TForm1>& w, const std::vector<Record>& records)
{
    w.reset();
    env.reset();
    env = std::make_unique<Environment>();
    makeTable(env->work.path(), records);
    w = env->start();
}

// The text of a field of the current record.
inline QString current(const TForm1& w, const char* field)
{
    return widgets::fromCp1252(w.Table1.text(std::string_view(field)));
}

inline QString status(const TForm1& w) { return w.statusPanels[0]->text(); }

// Waits until the window's 50 ms timer has ticked once more, for checks
// that something stays as it is; a change the tick makes is waited for
// with QTRY_* on the change itself.
inline void tick(TForm1& w)
{
    auto* timer = w.findChild<QTimer*>(QStringLiteral("Timer1"));
    QVERIFY(timer);
    QSignalSpy ticks(timer, &QTimer::timeout);
    QTRY_VERIFY(!ticks.isEmpty());
}

inline QAction* action(TForm1& w, const char* name) { return w.findChild<QAction*>(QString::fromLatin1(name)); }

// No key is taken twice among the window's actions.
inline void checkNoKeyTwice(const QWidget& w)
{
    QSet<QKeySequence> keys;
    for (QAction* a : w.findChildren<QAction*>()) {
        if (a->shortcut().isEmpty()) continue;
        QVERIFY2(!keys.contains(a->shortcut()), qPrintable(a->shortcut().toString()));
        keys.insert(a->shortcut());
    }
}

} // namespace kt_test
