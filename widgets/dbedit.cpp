/*
 * Implements the data-aware edit box and its validator. Typed keys, input-method commits and
 * pastes are checked with canTake() and made to start auto-edit through prepareChange() before
 * QLineEdit sees them, while validate() and userEdited() catch the changes that arrive by other
 * routes. The loading_ flag is shared by all of them: it is set while refreshFromRecord() puts the
 * record's text in, so that text is neither fitted nor treated as a user change. The box's text
 * goes back to the record through updateRecord(), on focus loss or when the source asks for it,
 * with two-digit years expanded by withFullYear().
 */
#include "widgets/dbedit.h"

#include "widgets/codec.h"
#include "widgets/datasource.h"
#include "widgets/guard.h"
#include "widgets/menukeys.h"
#include "widgets/platform.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QValidator>

#include <algorithm>

namespace widgets {

FittingValidator::FittingValidator(QObject* parent) : QValidator(parent) {}

bool FittingValidator::canTake(const QString& text, QString* fitted) const
{
    Fitted f = fitToCp1252(text);
    // Every character must have a Windows-1252 form; then it is the fitted characters, not the
    // typed ones, that must pass accepts.
    if (!f.complete) return false;
    if (accepts && !std::all_of(f.text.begin(), f.text.end(), accepts)) return false;
    if (fitted) *fitted = std::move(f.text);
    return true;
}

QValidator::State FittingValidator::validate(QString& input, int& pos) const
{
    // While paused, the program's own text passes as it is, with no beep and no note.
    if (paused && paused()) return Acceptable;
    Fitted f = fitToCp1252(input, &pos);
    if (!f.complete || (accepts && !std::all_of(f.text.begin(), f.text.end(), accepts))) {
        beep();
        return Invalid;
    }
    // The fitted text replaces the input, so after any change the box holds only characters with a
    // Windows-1252 byte.
    input = std::move(f.text);
    if (!f.replacements.isEmpty() && replaced) replaced(replacementNote(f.replacements));
    return Acceptable;
}

DBEdit::DBEdit(QWidget* parent) : QLineEdit(parent)
{
    validator_ = new FittingValidator(this);
    validator_->accepts = [this](QChar c) { return acceptsChar(c); };
    validator_->paused = [this] { return loading_; };
    validator_->replaced = [this](const QString& note) { emit charactersReplaced(note); };
    setValidator(validator_);
    // textEdited is emitted only for user changes, so userEdited also sees the changes that bypass
    // keyPressEvent.
    connect(this, &QLineEdit::textEdited, this, &DBEdit::userEdited);
}

void DBEdit::setDataSource(DataSource* source)
{
    if (source_) disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_) {
        connect(source_, &DataSource::recordMoved, this, &DBEdit::refreshFromRecord);
        connect(source_, &DataSource::rowsChanged, this, &DBEdit::refreshFromRecord);
        connect(source_, &DataSource::fieldChanged, this, [this](int field) {
            // A negative field index stands for all fields.
            if (field < 0 || field == fieldIndex()) refreshFromRecord();
        });
        // Entering edit state keeps the box's own text; every other state
        // shows the record (after a store, a drop or an insert).
        connect(source_, &DataSource::stateChanged, this, [this](table::State s) {
            if (s != table::State::Edit) refreshFromRecord();
        });
        connect(source_, &DataSource::updateRecordRequested, this, &DBEdit::updateRecord);
        // Clearing the pointer makes the box behave as an unbound line edit once the source is
        // gone.
        connect(source_, &QObject::destroyed, this, [this] { source_ = nullptr; });
    }
    refreshFromRecord();
}

void DBEdit::setDataField(const QString& field)
{
    field_ = field;
    refreshFromRecord();
}

int DBEdit::fieldIndex() const
{
    if (!source_ || field_.isEmpty() || !source_->table().isOpen()) return -1;
    // -1 when unbound, without a field name, or while the table is closed.
    return source_->table().fieldIndex(toCp1252(field_));
}

char DBEdit::fieldType() const
{
    int f = fieldIndex();
    // An unbound box counts as a character field, so acceptsChar() lets through any character that
    // can be encoded.
    return f < 0 ? 'C' : source_->table().fields()[f].type;
}

int DBEdit::limit() const
{
    int lim = maxLength();
    int f = fieldIndex();
    if (f >= 0) {
        const table::FieldDef& def = source_->table().fields()[f];
        // Only a character field with a positive width lowers the limit, e.g. maxLength 32767 and
        // width 30 give 30.
        if (def.type == 'C' && def.width > 0) lim = std::min(lim, def.width);
    }
    return lim;
}

bool DBEdit::acceptsChar(QChar ch) const
{
    // Control characters and DEL are refused for every field type.
    if (ch.unicode() < 0x20 || ch.unicode() == 0x7F || !canEncode(ch)) return false;
    char type = fieldType();
    // Number fields take digits, signs, both decimal separators and an exponent letter.
    if (type == 'N' || type == 'F') return ch.isDigit() || QStringLiteral("+-.,eE").contains(ch);
    return true;
}

QString withFullYear(const QString& date, QDate today)
{
    static const QRegularExpression shortYear(QStringLiteral("^\\s*(\\d{1,2})\\.(\\d{1,2})\\.(\\d{2})\\s*$"));
    const QRegularExpressionMatch m = shortYear.match(date);
    if (!m.hasMatch()) return date;
    const int day = m.captured(1).toInt(), month = m.captured(2).toInt(), yy = m.captured(3).toInt();
    // The century is today's year rounded down to hundreds, e.g. 2000 for any year from 2000 to
    // 2099.
    const int century = today.year() / 100 * 100;
    QDate full(century + yy, month, day);
    // "1.2.65" first gives 2065, which lies after today, so the century before is tried and
    // "01.02.1965" comes back; "30.2.65" is invalid in both centuries and comes back unchanged.
    if (!full.isValid() || full > today) full = QDate(century - 100 + yy, month, day);
    if (!full.isValid()) return date; // the table's message quotes what was typed
    return full.toString(QStringLiteral("dd.MM.yyyy"));
}

void DBEdit::updateRecord()
{
    // Outside edit and insert state the record is left as it is.
    if (!source_ || !source_->editing()) return;
    int f = fieldIndex();
    if (f < 0) return;
    const QString typed = fieldType() == 'D' ? withFullYear(text(), QDate::currentDate()) : text();
    std::string bytes = toCp1252(typed);
    // The field is written only when the bytes differ, so an unchanged field is left untouched.
    if (bytes != source_->table().text(f)) source_->table().setText(f, bytes);
}

void DBEdit::refreshFromRecord()
{
    QString t;
    int f = fieldIndex();
    if (f >= 0) t = fromCp1252(source_->table().text(f));
    // An equal text is not set again, so the caret and the selection stay where they are.
    if (t == text()) return;
    // With loading_ set, the validator passes the text and userEdited() ignores it.
    loading_ = true;
    setText(t);
    // The caret goes to the start, so a long text shows its beginning.
    setCursorPosition(0);
    loading_ = false;
}

bool DBEdit::prepareChange()
{
    if (!source_ || fieldIndex() < 0) return true; // not bound: a plain line edit
    bool ok = false;
    // A refusal of the table (another process holds the record) is shown
    // in the error box; a table that cannot be edited at all only beeps.
    if (guarded(this, [&] { ok = source_->ensureEditing(); }) && !ok) beep();
    return ok;
}

void DBEdit::userEdited()
{
    // Changes that came past keyPressEvent (context menu, dropped text).
    if (loading_ || !source_ || fieldIndex() < 0 || source_->editing()) return;
    // The user's text is kept because entering insert state can refresh the box to the empty
    // record.
    QString mine = text();
    if (!prepareChange()) {
        // The table refused the change, so the record's text is shown again.
        refreshFromRecord();
        return;
    }
    if (text() != mine) { // entering insert state showed the empty record
        loading_ = true;
        setText(mine);
        loading_ = false;
    }
}

bool DBEdit::changesText(const QKeyEvent* e)
{
    return e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete || e->matches(QKeySequence::Paste) ||
           e->matches(QKeySequence::Cut) || e->matches(QKeySequence::Undo) || e->matches(QKeySequence::Redo) ||
           e->matches(QKeySequence::DeleteEndOfWord) || e->matches(QKeySequence::DeleteStartOfWord) ||
           e->matches(QKeySequence::DeleteEndOfLine) || e->matches(QKeySequence::DeleteCompleteLine);
}

bool DBEdit::event(QEvent* e)
{
    if (e->type() == QEvent::ShortcutOverride && isMenuKey(static_cast<QKeyEvent*>(e))) {
        // With the ShortcutOverride ignored, the box does not claim the key.
        e->ignore(); // the menu's shortcut runs
        return true;
    }
    return QLineEdit::event(e);
}

void DBEdit::keyPressEvent(QKeyEvent* e)
{
    bool handled = false;
    // Connected handlers see the key first.
    emit keyPressed(e, handled);
    if (handled) {
        e->accept();
        return;
    }
    // A read-only box changes nothing, so no check is needed.
    if (isReadOnly()) {
        QLineEdit::keyPressEvent(e);
        return;
    }

    const QString typed = e->text();
    const bool typing = !typed.isEmpty() && !(e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) &&
                        std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.isPrint(); });
    if (typing) {
        e->accept();
        QString fitted;
        if (!validator_->canTake(typed, &fitted)) return beep();
        // The text after the key must fit: 28 characters, 3 of them selected, plus 1 typed makes
        // 26, which is within a limit of 30.
        if (text().size() - selectedText().size() + fitted.size() > limit()) return beep();
        // The beep or the error box has already been given, and the key is dropped.
        if (!prepareChange()) return;
    } else if (e->matches(QKeySequence::Paste)) {
        e->accept();
        // A clipboard text the field cannot take is refused whole.
        if (!validator_->canTake(QGuiApplication::clipboard()->text())) return beep();
        if (!prepareChange()) return;
    } else if (changesText(e)) {
        e->accept();
        // Deletions need only auto-edit; nothing new has to be checked.
        if (!prepareChange()) return;
    }
    QLineEdit::keyPressEvent(e);
}

void DBEdit::inputMethodEvent(QInputMethodEvent* e)
{
    const QString commit = e->commitString();
    // A committed input-method string gets the same checks as typed text.
    if (!commit.isEmpty() && !isReadOnly()) {
        if (!validator_->canTake(commit)) {
            e->accept();
            return beep();
        }
        if (!prepareChange()) {
            e->accept();
            return;
        }
    }
    QLineEdit::inputMethodEvent(e);
}

void DBEdit::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    switch (e->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason: selectAll(); break;
    default: // a click, or the window coming back to the front
        break;
    }
}

void DBEdit::focusOutEvent(QFocusEvent* e)
{
    // The text is handed to the record before the focus leaves, guarded as in prepareChange().
    guarded(this, [this] { updateRecord(); });
    QLineEdit::focusOutEvent(e);
}

} // namespace widgets
