// The wait panel: a small borderless window saying "Einen Moment bitte ..."
// while a long whole-table operation (clean-up, export) runs, with a thin bar
// under the text that fills as the work advances.
#pragma once

#include <QElapsedTimer>
#include <QFrame>
#include <QWidget>

class QProgressBar;

// The panel's face: raised outer bevel, 15 pixels of border, lowered inner
// bevel, and the caption centred.
class TBevelPanel : public QFrame {
    Q_OBJECT
public:
    explicit TBevelPanel(QWidget* parent = nullptr);
    void setCaption(const QString& caption);
    const QString& caption() const { return caption_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
};

class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);

    TBevelPanel* Panel1;
    // Records done of all records; empty when a showing starts.
    QProgressBar* ProgressBar1;

    // Shows the panel and lets pending events run once so that it is painted
    // before the work starts; hides it again when the scope ends, also when
    // the work ends with an exception. While a scope lives, no window of the
    // program takes user input or closes.
    class Scope {
    public:
        explicit Scope(TForm2* panel);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

        // The work has done `done` of `total` steps. Fills the bar and lets
        // the program's windows repaint, at most every 100 ms and once more
        // when the work is complete; user input waits until the scope ends.
        void progress(long done, long total);

    private:
        TForm2* panel_;
        QElapsedTimer sinceRepaint_;
    };

    // Whether a scope has the panel up.
    static bool busy();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool placed_ = false;
};

// The one instance, created at start-up right after the main window.
extern TForm2* Form2;
