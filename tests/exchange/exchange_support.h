// Helpers of the exchange tests: fixtures, addresses written as lists of
// fields, and an address table in a temporary folder.
#pragma once

#include "exchange/address.h"

#include "tests/table/table_support.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <initializer_list>
#include <ostream>
#include <utility>

// Readable failures: texts as UTF-8, addresses as their fields.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace exchange {
inline void PrintTo(const Address& a, std::ostream* os)
{
    *os << "{";
    for (int i = 0; i < kFieldCount; ++i)
        if (!a.fields[size_t(i)].isEmpty())
            *os << fieldName(Field(i)) << "=\"" << a.fields[size_t(i)].toStdString() << "\" ";
    *os << "}";
}
} // namespace exchange

namespace kt_test {

// Debian's Python, with the packages the tests use (python3-vobject).
inline std::string systemPython() { return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

inline QByteArray fixture(const char* name)
{
    QFile f(QStringLiteral(KT_EXCHANGE_DATA "/") + QString::fromUtf8(name));
    if (!f.open(QIODevice::ReadOnly)) ADD_FAILURE() << "fixture missing: " << name;
    return f.readAll();
}

inline exchange::Address address(std::initializer_list<std::pair<exchange::Field, const char*>> fields)
{
    exchange::Address a;
    for (const auto& [f, text] : fields) a[f] = QString::fromUtf8(text);
    return a;
}

// The fields that differ, for a readable failure.
inline std::string diff(const exchange::Address& expected, const exchange::Address& actual)
{
    std::string out;
    for (int i = 0; i < exchange::kFieldCount; ++i) {
        const auto f = exchange::Field(i);
        if (expected[f] != actual[f])
            out += std::string(exchange::fieldName(f)) + ": expected \"" + expected[f].toStdString() + "\", got \"" +
                   actual[f].toStdString() + "\"\n";
    }
    return out;
}

// An empty address table with its eleven index files in a temporary folder.
struct AddressTable {
    TempDir dir;
    std::unique_ptr<table::Table> t;
    AddressTable() { t = makeTable(dir / "Kontaktei.dbf", addressLayout()); }
    std::string folder() const { return dir.path.string() + "/"; }
};

} // namespace kt_test
