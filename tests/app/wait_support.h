// Shared by the clean-up and export tests: the wait panel the commands show,
// dialogs that note whether the panel was up when a box appeared, and the
// main window started over a table with both.
#pragma once

#include "app_support.h"

#include "app/moment.h"
#include "widgets/scripted_dialogs.h"

#include <QProgressBar>

namespace kt_test {

// The program's wait panel for as long as the object lives.
class WaitPanel {
public:
    WaitPanel() { Form2 = &panel; }
    ~WaitPanel() { Form2 = nullptr; }
    bool full() const { return panel.ProgressBar1->value() == panel.ProgressBar1->maximum(); }
    TForm2 panel;
};

// Scripted dialogs that also record, for every error and warning box,
// whether the wait panel was on the screen at that moment.
class WatchingDialogs : public widgets::ScriptedDialogs {
public:
    QList<bool> panelUp;

    void error(QWidget* parent, const QString& text) override
    {
        panelUp.append(Form2 && Form2->isVisible());
        ScriptedDialogs::error(parent, text);
    }
    void warning(QWidget* parent, const QString& text) override
    {
        panelUp.append(Form2 && Form2->isVisible());
        ScriptedDialogs::warning(parent, text);
    }
};

// A test class whose every test starts the main window over a table of its
// own, with the wait panel and watching dialogs.
class CommandTest : public QObject {
protected:
    void startOver(const std::vector<Record>& records)
    {
        if (!wait) wait = std::make_unique<WaitPanel>();
        restart(env, w, records);
        dialogs = std::make_unique<WatchingDialogs>();
    }
    void finish()
    {
        dialogs.reset();
        w.reset();
        env.reset();
        wait.reset();
    }

    std::unique_ptr<Environment> env;
    std::unique_ptr<TForm1> w;
    std::unique_ptr<WaitPanel> wait;
    std::unique_ptr<WatchingDialogs> dialogs;
};

} // namespace kt_test
