// The about box "Über Kontaktei - Tips und Hinweise": a version notice, tips
// for daily use, the list of changes and the user's own address, on four tabs.
// Built once at start-up, hidden and shown again from the menu "&Über".
#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

class TForm5 : public QWidget {
    Q_OBJECT
public:
    // The parent is the main window: the box stays above it and does not
    // keep the program running once the main window is closed.
    explicit TForm5(QWidget* parent = nullptr);
    ~TForm5() override;

    QPushButton* Button1 = nullptr; // "Schließen"
    QTabWidget* PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr, *TabSheet2 = nullptr, *TabSheet3 = nullptr,
            *TabSheet4 = nullptr; // "Version", "Tips", "Neues", "Benutzer"

    // Tab "Version".
    QLabel* Image1 = nullptr; // the program's icon
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr,
           *Label6 = nullptr;
    QPlainTextEdit* Memo1 = nullptr; // tab "Tips"
    QPlainTextEdit* Memo2 = nullptr; // tab "Neues"
    // Tab "Benutzer": name, street, postcode and town of sender address 1.
    QLabel *Label7 = nullptr, *Label8 = nullptr, *Label9 = nullptr;

    void FormCreate();
    void FormShow();
    void Button1Click();

    // The memo texts, one entry per line.
    static const QStringList& tipLines();
    static const QStringList& newsLines();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* addPage(const QString& title, const char* name);

    bool placed_ = false;
};

// The one instance, created at start-up after the sender address dialog.
extern TForm5* Form5;
