// The wait panel: a small borderless window saying "Einen Moment bitte ..."
// while a long whole-table operation (clean-up, export) runs.
#pragma once

#include <QFrame>
#include <QWidget>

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

    // Shows the panel and lets pending events run once so that it is painted
    // before the work starts; hides it again when the scope ends, also when
    // the work ends with an exception.
    class Scope {
    public:
        explicit Scope(TForm2* panel);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        TForm2* panel_;
    };

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool placed_ = false;
};

// The one instance, created at start-up right after the main window.
extern TForm2* Form2;
