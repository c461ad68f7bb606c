// What the programs need of the platform beyond Qt's defaults: German texts
// in Qt's own dialogs, the fonts the windows were designed with, and the beep.
#pragma once

#include <functional>

class QApplication;

namespace widgets {

// Loads Qt's German translations and maps the design fonts ("MS Sans Serif",
// "Arial", ...) to installed fonts of matching metrics. Call once, right
// after the QApplication is made.
void setupApplication(QApplication& app);

// The beep of a refused key.
void beep();
// Tests count beeps through a handler; an empty one restores the real beep.
void setBeepHandler(std::function<void()> handler);

} // namespace widgets
