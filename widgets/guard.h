// Every menu, button and key handler runs through guarded(): an exception ends
// the handler at the failing step and is shown in the error box; nothing
// propagates into Qt's event loop.
#pragma once

#include <functional>

class QWidget;

namespace widgets {

// Runs fn; shows any exception's text in the error box. Returns false when
// fn threw.
bool guarded(QWidget* parent, const std::function<void()>& fn);

} // namespace widgets
