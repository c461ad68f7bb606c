/*
 * Runs a handler and turns any exception it throws into the error box, so callers learn only from
 * the returned flag whether it finished.
 */
#include "widgets/guard.h"

#include "widgets/codec.h"
#include "widgets/dialogs.h"

#include <exception>

namespace widgets {

bool guarded(QWidget* parent, const std::function<void()>& fn)
{
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        showError(parent, messageText(e.what()));
    } catch (...) {
        showError(parent, QStringLiteral("Unbekannter Fehler"));
    }
    return false;
}

} // namespace widgets
