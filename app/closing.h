// The steps of a closing handler that store settings. A settings file that
// cannot be written (a write-protected folder, a full disk) must not keep a
// window from closing: every step runs, a failing one ends at its failing
// write, and the first failure is shown once, when the handler reports.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace app {

class ClosingSteps {
public:
    explicit ClosingSteps(QWidget* window) : window_(window) {}

    // Runs one step; an exception ends only this step and is kept when it
    // is the first.
    void run(const std::function<void()>& step);
    // Shows the first failure in the error box. Returns false when there
    // was one.
    bool report();

private:
    QWidget* window_;
    QString failure_;
    bool failed_ = false;
};

} // namespace app
