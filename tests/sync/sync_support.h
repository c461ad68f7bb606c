// A table and a sync against a real server, for the sync tests: the
// address table in a throwaway folder, records added and changed as the
// window would, and a sync run with answers to its conflict questions given
// in advance.
#pragma once

#include "servers.h"
#include "sync/engine.h"
#include "sync/state.h"
#include "sync/vcard_mapping.h"
#include "table/catalogue.h"
#include "table/layout.h"
#include "table/table.h"
#include "widgets/codec.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>
#include <map>

namespace testing_sync {

// Catalogue numbers of the fields the tests use.
enum F {
    // Each value indexes table::catalogue::kCatalogue through LocalTable::column; 10, 11 and 13
    // have no name here.
    Anred = 0,
    Zusatz = 1,
    Name = 2,
    Vorname = 3,
    Strasse = 4,
    Nr = 5,
    Plz = 6,
    Ort = 7,
    Tel = 8,
    Handy = 9,
    EMail = 12,
    Gebdat = 14
};

// Answers conflict questions from answers, front first, and records each question in asked, so a
// test can check both the count and what each question showed.
class ScriptedUi : public davsync::SyncUi {
public:
    std::deque<davsync::Resolution> answers;
    struct Asked {
        davsync::Fields mine, server;
        QList<int> fields;
    };
    QList<Asked> asked;
    davsync::Resolution conflict(const davsync::Fields& mine, const davsync::Fields& server,
                                 const QList<int>& fields) override
    {
        asked << Asked{mine, server, fields};
        // Running out of answers fails the test but lets the sync continue with Local.
        if (answers.empty()) {
            ADD_FAILURE() << "conflict asked without an answer";
            return davsync::Resolution::Local;
        }
        const auto a = answers.front();
        answers.pop_front();
        return a;
    }
};

class LocalTable {
public:
    LocalTable()
    {
        // Builds a fresh table in the temporary folder with the address fields and one index file
        // per catalogue entry, registers the index files, selects NAME.NDX and only then opens.
        path = dir.filePath(QStringLiteral("Kontaktei.dbf")).toStdString();
        std::vector<std::pair<std::string, std::string>> indexes;
        for (const auto& i : table::catalogue::kIndexFiles)
            indexes.emplace_back(
                dir.filePath(QString::fromLatin1(i.file.data(), qsizetype(i.file.size()))).toStdString(),
                std::string(i.field));
        table::createTable(path, table::addressFields(), indexes);
        t.setTableName(path);
        table::catalogue::setIndexFiles(t, table::catalogue::kIndexFiles);
        t.setIndexName("NAME.NDX");
        t.open();
    }
    std::string statePath() const { return davsync::statePathFor(path); }

    // Looks the column up by the catalogue's field name, so the result is a position in this
    // table.
    int column(int field) const { return t.fieldIndex(table::catalogue::kCatalogue[size_t(field)]); }

    long add(const std::map<int, QString>& fields)
    {
        t.append();
        // Text is converted to CP1252 before it is stored; recNo() after post() is the new
        // record's number.
        for (const auto& [f, text] : fields) t.setText(column(f), widgets::toCp1252(text));
        t.post();
        return t.recNo();
    }
    bool moveTo(long recNo)
    {
        // A linear scan over the live rows in index order. It is false for deleted or unknown
        // records, and every accessor below depends on it.
        for (long row = 0; row < t.rowCount(); ++row)
            if (t.rowRecNo(row) == recNo) {
                t.moveToRow(row);
                return true;
            }
        return false;
    }
    void set(long recNo, int field, const QString& text)
    {
        // ASSERT_TRUE in a void helper only returns from the helper; the test goes on after the
        // recorded failure.
        ASSERT_TRUE(moveTo(recNo));
        t.edit();
        t.setText(column(field), widgets::toCp1252(text));
        t.post();
    }
    void setRes1(long recNo, const QString& text)
    {
        ASSERT_TRUE(moveTo(recNo));
        t.edit();
        // RES1 is reached by field name, since F has no entry for it.
        t.setText(t.fieldIndex("RES1"), widgets::toCp1252(text));
        t.post();
    }
    void remove(long recNo)
    {
        ASSERT_TRUE(moveTo(recNo));
        t.remove();
    }
    QString text(long recNo, int field)
    {
        // "<fehlt>" marks a missing record, so a comparison with expected text fails visibly.
        return moveTo(recNo) ? widgets::fromCp1252(t.text(column(field))) : QStringLiteral("<fehlt>");
    }
    QString res1(long recNo) { return moveTo(recNo) ? widgets::fromCp1252(t.text("RES1")) : QString(); }
    bool live(long recNo) { return moveTo(recNo); }
    // The live records' "VORNAME NAME", sorted.
    QStringList names() const
    {
        QStringList out;
        for (long row = 0; row < t.rowCount(); ++row)
            out << (widgets::fromCp1252(t.rowText(row, column(Vorname))) + QLatin1Char(' ') +
                    widgets::fromCp1252(t.rowText(row, column(Name))));
        out.sort();
        return out;
    }
    long recNoOf(const QString& name) const
    {
        for (long row = 0; row < t.rowCount(); ++row)
            if (widgets::fromCp1252(t.rowText(row, column(Name))) == name) return t.rowRecNo(row);
        return 0;
    }

    QTemporaryDir dir;
    std::string path;
    table::Table t;
};

// A vCard as another client writes it.
inline QByteArray vcard(const QString& uid, const QString& name, const QString& given, const QByteArray& more = {})
{
    // uid "u1", name "Roth", given "Eva" give "N:Roth;Eva;;;" and "FN:Eva Roth". more is inserted
    // just before END:VCARD, so it must end each of its lines with CRLF.
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid.toUtf8() + "\r\nN:" + name.toUtf8() + ";" + given.toUtf8() +
           ";;;\r\nFN:" + given.toUtf8() + " " + name.toUtf8() + "\r\n" + more + "END:VCARD\r\n";
}

} // namespace testing_sync
