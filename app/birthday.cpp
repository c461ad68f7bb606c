#include "app/birthday.h"

#include "table/error.h"
#include "widgets/codec.h"

#include <QRegularExpression>

namespace birthday {

namespace {

// The label of the birthday box, as the user reads it.
const char* const kLabel = "Geburtstag";
const char* const kField = "GEBDAT";

} // namespace

QString problem(const std::string& stored, QDate today)
{
    const QString text = widgets::fromCp1252(stored).trimmed();
    if (text.isEmpty()) return {};
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$"));
    const QRegularExpressionMatch m = form.match(text);
    const QDate date =
        m.hasMatch() ? QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt()) : QDate();
    if (!date.isValid())
        return QStringLiteral("„%1“ ist kein gültiges Datum für das Feld %2. Bitte das Datum als "
                              "TT.MM.JJJJ eingeben oder das Feld leer lassen.")
            .arg(text, QString::fromUtf8(kLabel));
    if (date > today)
        return QStringLiteral("Der Geburtstag %1 liegt in der Zukunft. Bitte ein Datum bis heute "
                              "eingeben oder das Feld leer lassen.")
            .arg(date.toString(QStringLiteral("dd.MM.yyyy")));
    return {};
}

Check::Check(table::Table& table) : table_(table) { table_.addListener(this); }

Check::~Check() { table_.removeListener(this); }

void Check::stateChanged(table::State state)
{
    // A birthday stored before (from another program, or before this check)
    // does not stand in the way of changing the address's other fields.
    if (state == table::State::Edit)
        before_ = table_.text(kField);
    else if (state == table::State::Insert)
        before_.clear();
}

void Check::updateRecord()
{
    const std::string text = table_.text(kField);
    if (text == before_) return;
    if (const QString p = problem(text, today()); !p.isEmpty())
        throw table::TableError(table::TableError::Kind::Invalid, p.toStdString());
}

} // namespace birthday
