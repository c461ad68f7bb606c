// The status panel of the converter: a small borderless window on top of
// everything, centred on the screen, naming the step under way.
#pragma once

#include <QLabel>
#include <QWidget>

namespace umwandlung {

class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);

    QLabel* Panel1;

    // Sets the caption, shows the panel and lets pending events run, so that
    // it is painted before the step's work starts.
    void showStatus(const QString& caption);
    // Hides the panel and lets pending events run.
    void hideStatus();

protected:
    void showEvent(QShowEvent* event) override;
};

// The one instance, created at start-up right after the main window.
extern TForm2* Form2;

} // namespace umwandlung
