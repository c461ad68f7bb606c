// Shared by the converter's tests: a temporary working directory with an old
// table and the shipped new one, made through the engine, and the two
// windows of the program.
#pragma once

#include "converter/umwand.h"
#include "converter/umwand_schild.h"
#include "table/catalogue.h"
#include "table/dbf.h"
#include "table/layout.h"
#include "table/table.h"
#include "widgets/dbgrid.h"
#include "widgets/scripted_dialogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

using umwandlung::Form2;
using umwandlung::showApplicationError;
using umwandlung::TForm1;
using umwandlung::TForm2;

namespace kt_test {

namespace cat = table::catalogue;

// name, first name, town; deleted when `deleted`.
struct Address {
    std::string name;
    std::string vorname;
    std::string ort;
    bool deleted = false;
};

inline std::vector<std::string> fileNames(const auto& files)
{
    std::vector<std::string> names;
    for (const auto& f : files) names.emplace_back(f.file);
    return names;
}

inline std::vector<std::pair<std::string, std::string>> indexPairs(const auto& files)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& f : files) pairs.emplace_back(std::string(f.file), std::string(f.field));
    return pairs;
}

// A table in the working directory, filled through the engine in the given
// order (record numbers follow it).
inline void makeTable(const std::string& dbf, const auto& indexFiles, int fieldCount,
                      const std::vector<Address>& records)
{
    table::createTable(dbf, table::addressFields(size_t(fieldCount)), indexPairs(indexFiles));
    if (records.empty()) return;
    table::Table t;
    t.setTableName(dbf);
    t.setIndexFiles(fileNames(indexFiles));
    t.open();
    for (const Address& a : records) {
        t.insert();
        t.setText(t.fieldIndex("NAME"), a.name);
        t.setText(t.fieldIndex("VORNAME"), a.vorname);
        t.setText(t.fieldIndex("ORT"), a.ort);
        t.setText(t.fieldIndex("PLZ"), "12345");
        t.post();
    }
    // Deleted ones marked afterwards, found by name.
    for (const Address& a : records) {
        if (!a.deleted) continue;
        t.setIndexFieldNames("NAME");
        if (t.locate("NAME", a.name)) t.remove();
    }
    t.close();
}

inline void makeOldTable(const std::vector<Address>& records)
{
    makeTable("Kontaktei.DBF", cat::kIndexFiles, cat::kOldLayoutFields, records);
}

inline void makeNewTable(const std::vector<Address>& records = {})
{
    makeTable(std::string(cat::kNewTableFile), cat::kNewIndexFiles, int(cat::kLayout.size()), records);
}

// The address table as the main program opens it: bare name, its eleven
// index files, NAME order. Empty when it does not open with every field of
// the current layout.
struct Opened {
    bool ok = false;
    std::string error;
    std::vector<std::string> names; // NAME in index order
    std::vector<long> recnos;       // record numbers in that order
    std::vector<std::string> birthdays;
    std::vector<std::string> problems; // verify()
    size_t fieldCount = 0;
};

inline Opened openAsMainProgram(const std::string& dbf = std::string(cat::kTableFile),
                                const std::vector<std::string>& indexes = fileNames(cat::kIndexFiles))
{
    Opened o;
    table::Table t;
    t.setTableName(dbf);
    t.setIndexFiles(indexes);
    t.setIndexName(indexes.front());
    try {
        t.open();
    } catch (const std::exception& e) {
        o.error = e.what();
        return o;
    }
    o.fieldCount = t.fields().size();
    o.ok = true;
    const int gebdat = t.fieldIndex("GEBDAT");
    for (long row = 0; row < t.rowCount(); ++row) {
        o.names.push_back(t.rowText(row, t.fieldIndex("NAME")));
        o.recnos.push_back(t.rowRecNo(row));
        o.birthdays.push_back(gebdat >= 0 ? t.rowText(row, gebdat) : std::string("-"));
    }
    o.problems = t.verify();
    return o;
}

// What a user sees after a conversion that went through: the final message
// alone, then the main program opening the converted table with `names` in
// NAME order, record numbers following that order, no birthday.
inline void expectConverted(const widgets::ScriptedDialogs& dialogs, const std::vector<std::string>& names)
{
    QCOMPARE(dialogs.calls().size(), 1);
    QCOMPARE(dialogs.calls().front().kind, widgets::ScriptedDialogs::Kind::Message);
    QCOMPARE(dialogs.calls().front().text, QStringLiteral("Alles fertig! Starten Sie Ihr Adressprogramm neu !"));
    const Opened o = openAsMainProgram();
    QVERIFY2(o.ok, o.error.c_str());
    QCOMPARE(o.fieldCount, size_t(19));
    QCOMPARE(o.names, names);
    QCOMPARE(o.birthdays, std::vector<std::string>(names.size(), ""));
    QVERIFY2(o.problems.empty(), o.problems.empty() ? "" : o.problems.front().c_str());
}

inline QByteArray fileBytes(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A temporary working directory, entered for the test's length.
class WorkDir {
public:
    WorkDir() : previous_(QDir::currentPath()) { QDir::setCurrent(dir_.path()); }
    ~WorkDir() { QDir::setCurrent(previous_); }
    QString path() const { return dir_.path(); }
    // Every file's bytes, by name; not the deletion flags' side files, which
    // any open of a table may write (they only save reading the table).
    std::map<QString, QByteArray> snapshot() const
    {
        std::map<QString, QByteArray> files;
        for (const QString& name : QDir(dir_.path()).entryList(QDir::Files))
            if (!name.endsWith(QStringLiteral(".del"), Qt::CaseInsensitive)) files[name] = fileBytes(name);
        return files;
    }

private:
    QTemporaryDir dir_;
    QString previous_;
};

// The program's two windows, as its entry builds them.
struct Program {
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TForm2> form2;
    Program()
    {
        form1 = std::make_unique<TForm1>();
        form2 = std::make_unique<TForm2>();
        Form2 = form2.get();
    }
    ~Program()
    {
        form1.reset();
        Form2 = nullptr;
    }
};

} // namespace kt_test
