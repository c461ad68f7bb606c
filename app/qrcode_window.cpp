/*
 * Shows the current row of Form1's Table1 as a vCard in a QR code. refresh turns the row into
 * vCard bytes in card_, image encodes and rasterises them, and the label shows the name or why
 * there is no code. The constructor subscribes to DataSource1 so the code follows the current row.
 */
#include "app/qrcode_window.h"

#include "app/main.h"
#include "exchange/address.h"
#include "exchange/mapping.h"
#include "phone/qr.h"
#include "widgets/datasource.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

QrCodeWindow::QrCodeWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("QRCode"));
    setWindowTitle(QStringLiteral("QR-Code der Adresse"));
    auto* layout = new QVBoxLayout(this);
    Bild1 = new QLabel(this);
    Bild1->setObjectName(QStringLiteral("Bild1"));
    Bild1->setAlignment(Qt::AlignCenter);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    layout->addWidget(Bild1, 1);
    layout->addWidget(Label1);
    // The code follows the current address.
    Form1->DataSource1->follow(
        this,
        [this] {
            // A hidden window does no work; card_ keeps the last address until refresh runs again.
            if (isVisible()) refresh();
        },
        [] {});
}

void QrCodeWindow::refresh()
{
    const table::Table& t = Form1->Table1;
    card_.clear();
    // With a closed table or no current row card_ stays empty; the message below then depends only
    // on whether card_ is empty.
    if (t.isOpen() && t.currentRow() >= 0) card_ = exchange::vcardBytes(exchange::addressOfRow(t, t.currentRow()));
    const QImage code = image(4);
    if (code.isNull()) {
        Bild1->clear();
        Label1->setText(card_.isEmpty() ? QStringLiteral("Keine Adresse gewählt.")
                                        : QStringLiteral("Die Adresse ist zu lang für einen QR-Code."));
        return;
    }
    Bild1->setPixmap(QPixmap::fromImage(code));
    const exchange::Address a = exchange::addressOfRow(t, t.currentRow());
    Label1->setText((a[exchange::Field::Vorname] + QLatin1Char(' ') + a[exchange::Field::Name]).trimmed());
}

QImage QrCodeWindow::image(int scale) const
{
    const phone::QrCode code = phone::encodeQr(std::string_view(card_.constData(), size_t(card_.size())));
    // A width of 0 means encodeQr produced no code; refresh shows a message for that case.
    if (code.width == 0) return {};
    constexpr int kQuiet = 4;
    // Module count plus four quiet modules on each side, times the scale: width 25 at scale 4
    // gives (25 + 8) * 4 = 132 pixels.
    const int side = (code.width + 2 * kQuiet) * scale;
    QImage img(side, side, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    for (int y = 0; y < code.width; ++y)
        for (int x = 0; x < code.width; ++x)
            if (code.isDark(x, y)) p.fillRect((x + kQuiet) * scale, (y + kQuiet) * scale, scale, scale, Qt::black);
    return img;
}
