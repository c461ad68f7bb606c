// Copying the current address to the clipboard as twelve lines of plain
// text and as a vCard, taken from the edit boxes as they show it (unsaved
// changes included), and dragging a grid row out as a .vcf file.
#include "app/main.h"

#include "exchange/mapping.h"
#include "table/catalogue.h"
#include "widgets/dbedit.h"
#include "widgets/dbgrid.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

QString TForm1::clipboardText() const
{
    auto text = [this](int field) { return fieldEdits[field]->text(); };
    const QString space = QStringLiteral(" ");
    const QStringList lines{
        text(0),                   // ANRED
        text(1),                   // ZUSATZ
        text(2) + space + text(3), // NAME VORNAME
        text(4) + space + text(5), // STRASSE NR
        text(6) + space + text(7), // PLZ ORT
        text(8),                   // TEL
        text(9),                   // HANDY
        text(10),                  // TELDIENST
        text(11),                  // FAX
        text(12),                  // E_MAIL
        text(13),                  // LAND
        text(14),                  // GEBDAT
    };
    return lines.join(QStringLiteral("\r\n"));
}

void TForm1::inZwischenablagekopieren1Click()
{
    const QString text = clipboardText();
    // The hidden memo keeps the last copied address, line by line.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Memo1->setPlainText(shown);
    // The text with the line ends as composed, and the card beside it for
    // mail and contacts programs.
    auto* mime = new QMimeData;
    mime->setText(text);
    mime->setData(QStringLiteral("text/vcard"), exchange::vcardBytes(shownAddress()));
    QGuiApplication::clipboard()->setMimeData(mime);
}

exchange::Address TForm1::shownAddress() const
{
    exchange::Address a;
    for (size_t i = 0; i < table::catalogue::kCatalogue.size(); ++i) {
        exchange::Field f;
        if (exchange::fieldOf(table::catalogue::kCatalogue[i], &f)) a[f] = fieldEdits[i]->text().trimmed();
    }
    return a;
}

QString TForm1::cardFileName(const exchange::Address& a)
{
    QString name = (a[exchange::Field::Vorname] + QLatin1Char(' ') + a[exchange::Field::Name]).simplified();
    // No folder separators or control characters in a file name, and no
    // hidden file.
    for (QChar& c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    while (name.startsWith(QLatin1Char('.'))) name.remove(0, 1);
    if (name.isEmpty()) name = QStringLiteral("Adresse");
    return name + QStringLiteral(".vcf");
}

QMimeData* TForm1::rowDragData(long row)
{
    const exchange::Address a = exchange::addressOfRow(Table1, row);
    const QByteArray card = exchange::vcardBytes(a);
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("text/vcard"), card);
    // A file manager or a mail program takes a file: one in a folder of its
    // own for this drag, so that two addresses of the same name never meet.
    static QTemporaryDir folder;
    static int drags = 0;
    if (folder.isValid()) {
        const QString dir = folder.filePath(QString::number(++drags));
        QFile file(dir + QLatin1Char('/') + cardFileName(a));
        if (QDir().mkpath(dir) && file.open(QIODevice::WriteOnly) && file.write(card) == card.size() && file.flush())
            mime->setUrls({QUrl::fromLocalFile(file.fileName())});
    }
    return mime;
}

// Starts the drag of a grid row once the mouse has moved far enough with the
// left button down; everything else goes to the grid as before.
class TForm1::RowDrag : public QObject {
public:
    explicit RowDrag(TForm1* window) : QObject(window), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* grid = window_->DBGrid1;
        if (event->type() == QEvent::MouseButtonPress) {
            auto* e = static_cast<QMouseEvent*>(event);
            row_ = e->button() == Qt::LeftButton ? grid->indexAt(e->position().toPoint()).row() : -1;
            start_ = e->position().toPoint();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            row_ = -1;
        } else if (event->type() == QEvent::MouseMove && row_ >= 0) {
            auto* e = static_cast<QMouseEvent*>(event);
            if ((e->buttons() & Qt::LeftButton) &&
                (e->position().toPoint() - start_).manhattanLength() >= QApplication::startDragDistance() &&
                window_->Table1.isOpen() && row_ < window_->Table1.rowCount()) {
                const long row = row_;
                row_ = -1;
                auto* drag = new QDrag(watched);
                drag->setMimeData(window_->rowDragData(row));
                drag->exec(Qt::CopyAction);
                return true;
            }
        }
        return false;
    }

private:
    TForm1* window_;
    long row_ = -1;
    QPoint start_;
};

void TForm1::buildRowDrag() { DBGrid1->viewport()->installEventFilter(new RowDrag(this)); }
