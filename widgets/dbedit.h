// A data-aware edit box bound to one field of a data source.
//
// Shows the current record's field text. A typed character, Backspace, Entf,
// paste or cut first puts a browsing table into edit state (auto-edit). A
// character without a Windows-1252 byte is put in by its nearest form (Ł as
// L, lines pasted together joined by blanks) and the box tells of it; one
// that has no such form, or one beyond the limit, is refused with a beep.
// While editing the box holds its own text and hands it to the record when it
// loses the focus or the record is stored.
//
// A box that gets the focus by Tab or from the program (the jump from the
// postcode to the town, the navigator's edit button) selects its whole text,
// so that typing replaces it; a click leaves the caret where it was put.
#pragma once

#include <QDate>
#include <QLineEdit>
#include <QString>
#include <QValidator>

#include <functional>

namespace widgets {

class DataSource;

// Keeps a one-line box to the texts its field can hold, however they come
// in (typed, pasted from the keyboard or the context menu, dropped): each
// change is fitted to Windows-1252 (fitToCp1252), and `replaced` hears the
// note when something was put in by its nearest form; a change with a
// character that has no such form, or one `accepts` refuses, is undone with
// a beep.
class FittingValidator : public QValidator {
public:
    explicit FittingValidator(QObject* parent);

    // Whether the field takes a character of the fitted text; any by default.
    std::function<bool(QChar)> accepts;
    // While true, texts pass as they are (the program is setting them).
    std::function<bool()> paused;
    // The note of a change that had characters replaced.
    std::function<void(const QString& note)> replaced;

    // Whether text, fitted, is all the field can take; the fitted text.
    bool canTake(const QString& text, QString* fitted = nullptr) const;

    State validate(QString& input, int& pos) const override;
};

// A date typed with a two-digit year ("1.2.65", "01.02.03") written with the
// full year: of the two centuries around today, the one that does not put
// the date after today (a birthday lies in the past). Any other text, a date
// with a four-digit year or one that names no day, comes back unchanged for
// the table to take or refuse.
QString withFullYear(const QString& date, QDate today);

class DBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DBEdit(QWidget* parent = nullptr);

    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return source_; }
    // Field by name; resolved against the open table (fieldIndex()).
    void setDataField(const QString& field);
    const QString& dataField() const { return field_; }
    int fieldIndex() const;

    // Writes the box's text into the record buffer when it differs.
    void updateRecord();
    // Re-reads the field text from the record.
    void refreshFromRecord();

    // The most characters the box takes: maxLength(), and for a character
    // field its width.
    int limit() const;
    // Whether the field can take this character (Windows-1252, and digits,
    // sign and separators for a number field).
    bool acceptsChar(QChar ch) const;

signals:
    // A key press before the box sees it; a handler that sets handled keeps
    // it from the box (Enter stores, Esc drops).
    void keyPressed(QKeyEvent* event, bool& handled);
    // Characters of a change were put in by their nearest form; the note
    // says which ("Zeichen ersetzt: Ł→L").
    void charactersReplaced(const QString& note);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    // A key that would change the text: typed text, Backspace, Entf, paste,
    // cut, undo and the word and line deletions.
    static bool changesText(const QKeyEvent* event);
    // Auto-edit before a change; false (after a beep) when the table cannot
    // take one.
    bool prepareChange();
    void userEdited();
    char fieldType() const;

    DataSource* source_ = nullptr;
    QString field_;
    bool loading_ = false;
    FittingValidator* validator_ = nullptr;
};

} // namespace widgets
