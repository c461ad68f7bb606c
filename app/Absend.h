// The sender address dialog "Absenderadresse": the four sender addresses of
// the envelopes, three lines each; the first is also the user's own address.
// Built once at start-up and only shown and hidden afterwards, so its fields
// hold the texts last loaded or typed; closing it stores all twelve.
#pragma once

#include <QWidget>

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;

class TForm4 : public QWidget {
    Q_OBJECT
public:
    explicit TForm4(QWidget* parent = nullptr);
    ~TForm4() override;

    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr, *Edit5 = nullptr,
              *Edit6 = nullptr, *Edit7 = nullptr, *Edit8 = nullptr, *Edit9 = nullptr, *Edit10 = nullptr,
              *Edit11 = nullptr, *Edit12 = nullptr;
    // Edit1 .. Edit12: name, street and place of sender 1, then 2, 3, 4.
    std::array<QLineEdit*, 12> edits{};
    QPushButton* Button1 = nullptr; // "Schließen"

    // The name line of sender k (1 .. 4) as it stands in the dialog.
    QString nameOf(int k) const;

    // Fills the twelve fields from the sections "Benutzer1" to "Benutzer4".
    void FormCreate();
    void FormActivate();
    // Stores the twelve fields, names the active-sender menu's items and the
    // main window after them, hides the dialog. A settings file that cannot
    // be written is reported, and the dialog closes all the same.
    void FormClose();
    // Whether the last closing could not store the addresses.
    bool storeFailed() const { return storeFailed_; }
    void Button1Click();
    // A key in Edit1 .. Edit11: Enter goes on to the next field and is
    // consumed (true). One handler per field, all with the one body.
    bool Edit1KeyPress(int key) { return enterToNext(0, key); }
    bool Edit2KeyPress(int key) { return enterToNext(1, key); }
    bool Edit3KeyPress(int key) { return enterToNext(2, key); }
    bool Edit4KeyPress(int key) { return enterToNext(3, key); }
    bool Edit5KeyPress(int key) { return enterToNext(4, key); }
    bool Edit6KeyPress(int key) { return enterToNext(5, key); }
    bool Edit7KeyPress(int key) { return enterToNext(6, key); }
    bool Edit8KeyPress(int key) { return enterToNext(7, key); }
    bool Edit9KeyPress(int key) { return enterToNext(8, key); }
    bool Edit10KeyPress(int key) { return enterToNext(9, key); }
    bool Edit11KeyPress(int key) { return enterToNext(10, key); }
    void Edit12Enter();
    void Edit12Exit();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Enter in field i (0-based) moves the focus to field i + 1.
    bool enterToNext(size_t i, int key);
    // Enter in Edit12 presses "Schließen" while it is the default button.
    bool defaultButtonKey(int key);

    bool storeFailed_ = false;
};

// The one instance, created at start-up after the wait panel.
extern TForm4* Form4;
