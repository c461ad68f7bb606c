/*
 * Shows one field of the data source's current record as plain text, optionally reshaped by a
 * filter; setting the source, the field or the filter each reads the field anew.
 */
#include "widgets/dblabel.h"

#include "widgets/codec.h"
#include "widgets/datasource.h"

namespace widgets {

DBLabel::DBLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

void DBLabel::setDataSource(DataSource* source)
{
    // Drops every connection from the old source to this label first, so that the old source's
    // callbacks no longer refresh it.
    if (source_) disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_)
        source_->follow(
            this, [this] { refresh(); },
            [this] {
                source_ = nullptr;
                refresh();
            });
    refresh();
}

void DBLabel::setDataField(const QString& field)
{
    field_ = field;
    refresh();
}

void DBLabel::setTextFilter(std::function<QString(const QString&)> filter)
{
    filter_ = std::move(filter);
    refresh();
}

QString DBLabel::fieldText() const
{
    if (source_ && source_->table().isOpen()) {
        int f = source_->table().fieldIndex(toCp1252(field_));
        if (f >= 0) return fromCp1252(source_->table().text(f));
    }
    return {};
}

void DBLabel::refresh()
{
    QString t = fieldText();
    // An empty field skips the filter, so the filter never sees an empty string.
    if (filter_ && !t.isEmpty()) t = filter_(t);
    if (t != text()) setText(t);
}

} // namespace widgets
