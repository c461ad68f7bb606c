#include "widgets/dbgrid_editing.h"

#include "widgets/codec.h"
#include "widgets/datasource.h"
#include "widgets/dbedit.h"
#include "widgets/dbgrid.h"
#include "widgets/dialogs.h"
#include "widgets/guard.h"
#include "widgets/platform.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QToolTip>

namespace widgets {

namespace {

class GridEditing : public QObject {
public:
    GridEditing(DBGrid* grid, DataSource* source) : QObject(grid), grid_(grid), source_(source)
    {
        grid_->installEventFilter(this);
        grid_->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == editor_) return editorEvent(event);
        if (watched == grid_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
            openEditor({});
            return true;
        }
        if (watched == grid_ && event->type() == QEvent::KeyPress) return gridKey(static_cast<QKeyEvent*>(event));
        return false;
    }

private:
    table::Table& table() const { return source_->table(); }

    // The table field of the grid's current column, -1 when there is none.
    int currentField() const
    {
        const QModelIndex index = grid_->currentIndex();
        TableModel* model = grid_->tableModel();
        if (!index.isValid() || !model || !table().isOpen() || index.column() >= model->columns().size()) return -1;
        return table().fieldIndex(toCp1252(model->columns()[index.column()].field));
    }

    bool gridKey(QKeyEvent* key)
    {
        if (!table().isOpen()) return false;
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        switch (key->key()) {
        case Qt::Key_F2:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (mods != Qt::NoModifier) return false;
            openEditor({});
            return true;
        case Qt::Key_Insert:
            if (mods != Qt::NoModifier) return false;
            guarded(grid_, [&] { table().insert(); });
            return true;
        case Qt::Key_Delete:
            if (mods != Qt::ControlModifier) return false;
            if (table().isEmpty() && table().state() != table::State::Insert) return true;
            if (askConfirm(grid_, QStringLiteral("Datensatz löschen?"))) guarded(grid_, [&] { table().remove(); });
            return true;
        case Qt::Key_Down: return mods == Qt::NoModifier && downKey();
        case Qt::Key_Up: return mods == Qt::NoModifier && upKey();
        case Qt::Key_Escape:
            if (table().state() == table::State::Edit || table().state() == table::State::Insert) {
                table().cancel();
                return true;
            }
            return false;
        default: break;
        }
        const QString text = key->text();
        if ((mods & (Qt::ControlModifier | Qt::AltModifier)) == 0 && text.size() == 1 && text[0].isPrint()) {
            openEditor(text);
            return true;
        }
        return false;
    }

    bool untouchedLastInsert() const
    {
        const table::Table& t = table();
        return t.state() == table::State::Insert && !t.modified() && t.currentRow() == t.rowCount() - 1;
    }

    // Down past the last row adds a new record there; on a new record left
    // untouched it does nothing at the end and drops it elsewhere. Returns
    // whether the key was used up; otherwise the grid moves as usual.
    bool downKey()
    {
        table::Table& t = table();
        if (t.state() == table::State::Insert && !t.modified()) {
            if (!untouchedLastInsert()) t.cancel();
            return true;
        }
        bool used = true;
        guarded(grid_, [&] {
            t.checkBrowseMode();
            if (t.isEmpty() || t.currentRow() == t.rowCount() - 1)
                t.append();
            else
                used = false;
        });
        return used;
    }

    // Up from an untouched new record after the last row drops it.
    bool upKey()
    {
        if (!untouchedLastInsert()) return false;
        table().cancel();
        return true;
    }

    // Opens the editor on the current cell, with `typed` in place of the
    // field's text when a key started it. The editor takes what the table
    // can hold, as the edit boxes do: a character without a Windows-1252
    // byte by its nearest form, told of beside the cell.
    void openEditor(const QString& typed)
    {
        const int field = currentField();
        if (field < 0 || editor_) return;
        Fitted first{fromCp1252(table().text(field)), {}, true};
        if (!typed.isEmpty()) {
            first = fitToCp1252(typed);
            if (!first.complete) return beep();
        }
        const QModelIndex index = grid_->currentIndex();
        editor_ = new QLineEdit(grid_->viewport());
        editor_->setObjectName(QStringLiteral("InplaceEdit"));
        editor_->setFrame(false);
        auto* validator = new FittingValidator(editor_);
        validator->replaced = [this](const QString& note) { showNote(note); };
        editor_->setValidator(validator);
        const table::FieldDef& def = table().fields()[size_t(field)];
        if (def.type == 'C') editor_->setMaxLength(def.width);
        editor_->setText(first.text);
        if (typed.isEmpty()) editor_->selectAll();
        editor_->setGeometry(grid_->visualRect(index));
        editor_->installEventFilter(this);
        field_ = field;
        editor_->show();
        editor_->setFocus(Qt::OtherFocusReason);
        if (!first.replacements.isEmpty()) showNote(replacementNote(first.replacements));
    }

    // The note of replaced characters, under the cell being edited.
    void showNote(const QString& note)
    {
        if (editor_) QToolTip::showText(editor_->mapToGlobal(QPoint(0, editor_->height())), note, editor_);
    }

    bool editorEvent(QEvent* event)
    {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter: closeEditor(true); return true;
            case Qt::Key_Escape: closeEditor(false); return true;
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
            case Qt::Key_Tab:
            case Qt::Key_Backtab: {
                // The cell's text goes into the record, then the grid moves.
                closeEditor(true);
                QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text());
                QCoreApplication::sendEvent(grid_, &copy);
                return true;
            }
            default: return false;
            }
        }
        if (event->type() == QEvent::FocusOut) closeEditor(true);
        return false;
    }

    void closeEditor(bool take)
    {
        if (!editor_) return;
        QPointer<QLineEdit> editor = editor_;
        editor_ = nullptr;
        const QString text = editor->text();
        editor->removeEventFilter(this);
        editor->hide();
        // Gone from the grid's children at once, not only when deleted.
        editor->setParent(nullptr);
        editor->deleteLater();
        grid_->setFocus(Qt::OtherFocusReason);
        if (!take || !table().isOpen()) return;
        const std::string bytes = toCp1252(text);
        if (table().state() == table::State::Browse && table().text(field_) == bytes) return;
        guarded(grid_, [&] {
            if (!source_->ensureEditing()) {
                source_->edit();
                if (!source_->editing()) return;
            }
            table().setText(field_, bytes);
        });
    }

    DBGrid* grid_;
    DataSource* source_;
    QLineEdit* editor_ = nullptr;
    int field_ = -1;
};

} // namespace

void enableInGridEditing(DBGrid* grid, DataSource* source) { new GridEditing(grid, source); }

} // namespace widgets
