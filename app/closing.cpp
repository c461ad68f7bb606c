/*
 * Runs each closing step under try/catch, keeps only the first failure's message, and shows it
 * once when report is called.
 */
#include "app/closing.h"

#include "widgets/codec.h"
#include "widgets/dialogs.h"

#include <exception>

namespace app {

void ClosingSteps::run(const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        if (!failed_) failure_ = widgets::messageText(e.what());
        failed_ = true;
    } catch (...) {
        if (!failed_) failure_ = QStringLiteral("Unbekannter Fehler");
        failed_ = true;
    }
}

bool ClosingSteps::report()
{
    if (!failed_) return true;
    widgets::showError(window_, failure_);
    return false;
}

} // namespace app
