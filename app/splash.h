// The splash screen: the start-up artwork with the name and address of the
// user the program is set up for. It stands on the screen while the windows
// are being built and is destroyed before the event loop starts.
#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QPlainTextEdit;

class TForm3 : public QWidget {
    Q_OBJECT
public:
    TForm3();

    QFrame* Panel1 = nullptr;                                       // black; shows as a frame around the artwork
    QLabel* Image1 = nullptr;                                       // the artwork
    QLabel* Panel2 = nullptr;                                       // "Dieses Programm ist eingerichtet für:"
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr; // name, street, town
    QPlainTextEdit* Memo1 = nullptr;                                // a two-line notice in small type

    void FormCreate();

    // Shows the window centred and paints it before returning: no event loop
    // runs while the other windows are built.
    void showAtOnce();
    // How often the user's name has been painted.
    int paintCount() const { return paints_; }

    // The start-up artwork, 395 x 242 pixels, plain white below the top part.
    static QPixmap artwork();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int paints_ = 0;
};
