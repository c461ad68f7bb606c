// Menu shortcuts win over the focused control: Ctrl+A, Ctrl+C and the
// function keys run the window's menu commands also inside a line edit,
// which otherwise claims Ctrl+A and Ctrl+C for select-all and copy.
#pragma once

#include <QObject>

class QKeyEvent;
class QWidget;

namespace widgets {

// Whether a key belongs to the menus rather than to a focused line edit.
bool isMenuKey(const QKeyEvent* event);

// An event filter that refuses a line edit's claim on the menu keys.
// DBEdit does this by itself; install it on plain line edits (the search
// entry) with MenuKeys::install(edit).
class MenuKeys : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    static void install(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace widgets
