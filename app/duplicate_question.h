// The question for an address to import that matches one of the table:
// skip it, import it anyway, or fill the empty fields of the one there,
// for this address or for all further ones.
#pragma once

#include "exchange/import.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

class TDuplicateQuestion : public QDialog {
    Q_OBJECT
public:
    TDuplicateQuestion(QWidget* parent, const exchange::Incoming& incoming, const exchange::Address& existing);

    QLabel* Label1;          // what matched what
    QPushButton* SkipButton; // "&Überspringen", also Escape
    QPushButton* AddButton;  // "&Trotzdem importieren"
    QPushButton* FillButton; // "Leere Felder &ergänzen"
    QCheckBox* ForAllBox;    // "Für &alle weiteren Doppelten so verfahren"

    // The answer as the buttons and the box left it (Skip when closed).
    exchange::DuplicateChoice choice() const;

private:
    exchange::DuplicatePolicy policy_ = exchange::DuplicatePolicy::Skip;
};

// "Müller, Anna": the name as lists show it.
QString addressName(const exchange::Address& a);
