/*
 * Keeps the menu keys from being taken by a focused widget: the filter answers Qt's
 * shortcut-override query for those keys by ignoring it.
 */
#include "widgets/menukeys.h"

#include <QKeyEvent>
#include <QWidget>

namespace widgets {

bool isMenuKey(const QKeyEvent* event)
{
    const int key = event->key();
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return true;
    // Of the four modifiers checked, Control alone may be held, so Ctrl+Shift+C is not a menu key;
    // function keys count with any modifiers.
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    return mods == Qt::ControlModifier && (key == Qt::Key_A || key == Qt::Key_C);
}

void MenuKeys::install(QWidget* widget) { widget->installEventFilter(new MenuKeys(widget)); }

bool MenuKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && isMenuKey(static_cast<QKeyEvent*>(event))) {
        // Not accepted: the shortcut map goes on to the menu's shortcut.
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace widgets
