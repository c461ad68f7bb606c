// What the program's options dialogs share: a modeless dialog of a fixed
// size on top of ordinary windows, with a close box only and the design font,
// centred on the screen the first time it is shown; and its push buttons,
// placed by design, none of them a default button (Enter and Esc have no
// dialog-wide meaning).
#pragma once

#include <QRect>
#include <QString>

class QPushButton;
class QWidget;

namespace widgets {

// Makes the top-level widget w such a dialog. It does not keep the program
// running: the program ends with its main window.
void makeOptionsDialog(QWidget* w, const QString& title, int width, int height);

QPushButton* dialogButton(QWidget* parent, const char* name, const QString& text, QRect bounds);

} // namespace widgets
