// The large display options dialog "Optionen Großanzeige": for each of the
// two large display windows whether it is shown, which field it shows and in
// which font. Every change reaches the windows at once; "&OK" stores the
// dialog's state, "&Abbrechen" reads the stored settings back and puts the
// windows into that state again. Modeless, on top, built once at start-up.
#pragma once

#include "app/large_display.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QGroupBox;
class QPushButton;

namespace widgets {
class RadioGroup;
}

class TForm7 : public QWidget {
    Q_OBJECT
public:
    explicit TForm7(QWidget* parent = nullptr);
    ~TForm7() override;

    QGroupBox* GroupBox1 = nullptr; // "Großanzeige 1"
    QCheckBox* CheckBox1 = nullptr; // "Anzeigen"
    QPushButton* Button3 = nullptr; // "&Schriftart ..."
    widgets::RadioGroup* RadioGroup1 = nullptr;
    QGroupBox* GroupBox2 = nullptr; // "Großanzeige 2"
    QCheckBox* CheckBox2 = nullptr;
    QPushButton* Button4 = nullptr;
    widgets::RadioGroup* RadioGroup2 = nullptr;
    QPushButton* Button1 = nullptr; // "&OK"
    QPushButton* Button2 = nullptr; // "&Abbrechen"
    // "Rufnummern &gegliedert": both windows show telephone numbers in a
    // readable grouping ("Gegliedert" in each window's section).
    QCheckBox* CheckBox3 = nullptr;

    void FormCreate();
    // Reads both sections into the controls and the working fonts; a radio
    // group whose selection this changes applies the dialog at once.
    void Inieinlesen();
    // Puts field, visibility and font of both windows into the dialog's state.
    void Uebertragen();

    void CheckBox1MouseUp(); // both check boxes
    void RadioGroup1Click(); // both radio groups
    // Stores, shows a ticked window that is hidden, then hides; throws
    // settings::WriteError.
    void Button1Click();
    void Button2Click(); // loads, applies, hides
    void Button3Click(); // font of window 1
    void Button4Click(); // font of window 2

    // The working font of window 1 or 2 (what its font dialog holds).
    const largedisplay::DisplayFont& workingFont(int window) const;

private:
    void chooseFont(int window);

    std::array<largedisplay::DisplayFont, 2> fonts_{};
};

// The one instance, created at start-up after both large display windows.
extern TForm7* Form7;
