// "QR-Code der Adresse": the current address as a vCard in a QR code, so
// that a phone's camera takes it over by one scan. The card is the one the
// vCard export writes (UTF-8, umlauts included); it follows the current
// address while the window is open.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QWidget>

class QLabel;

class QrCodeWindow : public QWidget {
    Q_OBJECT
public:
    explicit QrCodeWindow(QWidget* parent);

    QLabel* Bild1 = nullptr;  // the code
    QLabel* Label1 = nullptr; // the name, or why there is no code

    // Makes the code of the current address anew.
    void refresh();
    // The bytes in the code now (empty when there is none).
    const QByteArray& card() const { return card_; }
    // The code as an image: `scale` pixels a module, four modules of quiet
    // zone around it, black on white; a null image without a code.
    QImage image(int scale) const;

private:
    QByteArray card_;
};
