// The fixed-width text table: one record per line, ended by CR LF, every
// field at a fixed width derived from its table field, no separators, no
// quotes; plus the schema file beside it that tells a reader where each field
// stands.
//
//   table field      column                                 schema type
//   C, width w       w bytes, left-aligned, blank-padded     CHAR
//   D (8 on disk)    10 bytes, dd.MM.yyyy, blanks if empty   DATE
//   N, F, width w    w bytes, right-aligned as stored        FLOAT
//   L                1 byte, T or F, blank if not set        BOOL
//
// A date is written in the form the program shows it, so the column is two
// bytes wider than the dBase field it comes from.
//
// Schema file (same base name, extension .sch, lines ended by CR LF):
//
//   [BASENAME]
//   FILETYPE = FIXED
//   CHARSET = ANSIINTL
//   Field1 = NAME,CHAR,100,00,0
//   ...            name, type, width, decimals, offset (0-based column)
#include "copy_sink.h"
#include "error.h"
#include "files.h"
#include "message.h"

#include <cstdio>

namespace table::copydetail {
namespace {

int columnWidth(const FieldDef& f)
{
    switch (f.type) {
    case 'D': return 10;
    case 'L': return 1;
    default: return f.width;
    }
}

const char* schemaType(const FieldDef& f)
{
    switch (f.type) {
    case 'D': return "DATE";
    case 'N':
    case 'F': return "FLOAT";
    case 'L': return "BOOL";
    default: return "CHAR";
    }
}

class AsciiSink : public CopySink {
public:
    AsciiSink(const std::string& target, const std::vector<FieldDef>& fields)
        : data_(target), schema_(files::resolve(schemaPath(target))), fields_(fields)
    {
        for (const auto& f : fields_) lineLength_ += static_cast<size_t>(columnWidth(f));
        line_.reserve(lineLength_ + 2);
    }

    void append(const std::vector<std::string>& texts) override
    {
        line_.clear();
        for (size_t i = 0; i < fields_.size(); ++i) {
            const FieldDef& f = fields_[i];
            const std::string& t = texts[i];
            const size_t w = static_cast<size_t>(columnWidth(f));
            if (t.find_first_of("\r\n") != std::string::npos) refuse(f, t);
            if (f.type == 'D') {
                int y, m, d;
                if (!t.empty() && !parseDate(t, y, m, d)) refuse(f, t);
            }
            if (t.size() > w && f.type != 'C') refuse(f, t);
            std::string cell = t.substr(0, w);
            if (f.type == 'N' || f.type == 'F')
                line_.append(w - cell.size(), ' ').append(cell);
            else
                line_.append(cell).append(w - cell.size(), ' ');
        }
        line_.append("\r\n");
        data_.write(line_);
    }

    void finish() override
    {
        writeSchema();
        data_.commit();
        schema_.commit();
    }

private:
    [[noreturn]] void refuse(const FieldDef& f, const std::string& text)
    {
        throw TableError(TableError::Kind::Invalid,
                         "Der Wert „" + messageText(text) + "“ des Feldes " + f.name +
                             " kann nicht in die ASCII-Tabelle " + quotedPath(data_.target()) + " übernommen werden.",
                         data_.target());
    }

    void writeSchema()
    {
        const std::string dir = files::directoryOf(data_.target());
        std::string base = data_.target().substr(dir.size());
        auto dot = base.rfind('.');
        if (dot != std::string::npos && dot > 0) base.erase(dot);

        std::string s = "[" + base + "]\r\nFILETYPE = FIXED\r\nCHARSET = ANSIINTL\r\n";
        int offset = 0;
        char buf[64];
        for (size_t i = 0; i < fields_.size(); ++i) {
            const FieldDef& f = fields_[i];
            const int w = columnWidth(f);
            std::snprintf(buf, sizeof buf, ",%s,%d,%02d,%d\r\n", schemaType(f), w, f.decimals, offset);
            s += "Field" + std::to_string(i + 1) + " = " + f.name + buf;
            offset += w;
        }
        schema_.write(s);
    }

    TempFile data_;
    TempFile schema_;
    std::vector<FieldDef> fields_;
    size_t lineLength_ = 0;
    std::string line_;
};

} // namespace

std::unique_ptr<CopySink> makeAsciiSink(const std::string& target, const std::vector<FieldDef>& fields)
{
    return std::make_unique<AsciiSink>(target, fields);
}

} // namespace table::copydetail
