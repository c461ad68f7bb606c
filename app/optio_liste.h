// The list print options dialog "Optionen Listendruck": grid size, margins
// inside a cell, the list font and the twelve printed lines. Built once at
// start-up with the stored settings and only shown and hidden afterwards; the
// printout reads its values straight from the controls, saved or not.
#pragma once

#include "app/list_layout.h"
#include "widgets/spinedit.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;

class TForm6 : public QWidget {
    Q_OBJECT
public:
    explicit TForm6(QWidget* parent = nullptr);
    ~TForm6() override;

    QGroupBox* GroupBox1 = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr;
    widgets::SpinEdit *SpinEdit1 = nullptr, *SpinEdit2 = nullptr, *SpinEdit3 = nullptr, *SpinEdit4 = nullptr;
    QPushButton* Button3 = nullptr; // "&Schriftart ..."
    QGroupBox* GroupBox2 = nullptr;
    std::array<QCheckBox*, 12> CheckBoxes{}; // CheckBox1 .. CheckBox12
    QPushButton* Button1 = nullptr;          // "&OK"
    QPushButton* Button2 = nullptr;          // "&Abbrechen"

    // Reads the section "Listendruck" (missing keys give the defaults).
    void FormCreate();
    void FormShow();
    void Button1Click(); // writes every key, then hides; throws WriteError
    void Button2Click(); // back to the snapshot, then hides
    void Button3Click(); // the font dialog

    // The values as they stand in the controls, and setting all of them
    // (numbers brought into their ranges).
    listprint::ListOptions options() const;
    void setOptions(const listprint::ListOptions& options);
    // The list font (held by the font dialog).
    const listprint::ListFont& listFont() const { return font_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    listprint::ListFont font_;
    listprint::ListOptions snapshot_;
};

// The one instance, created at start-up after the about box.
extern TForm6* Form6;
