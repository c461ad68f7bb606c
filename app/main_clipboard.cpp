// Copying the current address to the clipboard as twelve lines of plain
// text, taken from the edit boxes as they show it (unsaved changes included).
#include "app/main.h"

#include "widgets/dbedit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QStringList>

QString TForm1::clipboardText() const
{
    auto text = [this](int field) { return fieldEdits[field]->text(); };
    const QString space = QStringLiteral(" ");
    const QStringList lines{
        text(0),                        // ANRED
        text(1),                        // ZUSATZ
        text(2) + space + text(3),      // NAME VORNAME
        text(4) + space + text(5),      // STRASSE NR
        text(6) + space + text(7),      // PLZ ORT
        text(8),                        // TEL
        text(9),                        // HANDY
        text(10),                       // TELDIENST
        text(11),                       // FAX
        text(12),                       // E_MAIL
        text(13),                       // LAND
        text(14),                       // GEBDAT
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
    // Plain text only, with the line ends as composed.
    auto* mime = new QMimeData;
    mime->setText(text);
    QGuiApplication::clipboard()->setMimeData(mime);
}
