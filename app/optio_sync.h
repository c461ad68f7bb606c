// The sync options dialog "Optionen Synchronisation": the CardDAV server's
// address, the user name, the password (into the desktop's secret store,
// never into adr.ini) and the address book, chosen among those the server
// offers ("&Suchen"). Made when it is needed; reads and writes the section
// "Synchronisation" of adr.ini.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TFormSync : public QDialog {
    Q_OBJECT
public:
    explicit TFormSync(QWidget* parent = nullptr);

    QLineEdit* EditServer = nullptr;        // "Server:"
    QLineEdit* EditBenutzer = nullptr;      // "Benutzer:"
    QLineEdit* EditPasswort = nullptr;      // "Passwort:"; empty keeps the stored one
    QCheckBox* CheckBoxMerken = nullptr;    // "Passwort im Passwortspeicher a&blegen"
    QComboBox* ComboAdressbuch = nullptr;   // "Adressbuch:" (the URL as item data)
    QPushButton* ButtonSuchen = nullptr;    // "&Suchen"
    QPushButton* ButtonOK = nullptr;        // "&OK"
    QPushButton* ButtonAbbrechen = nullptr; // "&Abbrechen"

    // Finds the server's address books and offers them; errors in the
    // error box.
    void ButtonSuchenClick();
    // Checks the address, stores the options (and the password in the
    // secret store when asked to) and closes; errors in the error box, the
    // dialog stays.
    void ButtonOKClick();

private:
    QString password() const;
};
