// The links out of the edit panel: "E-Mail schreiben" on the e-mail box,
// "Anrufen" on the three telephone boxes, "Auf der Karte zeigen" on the
// street, postcode and town boxes, each below the box's own context menu.
// The link is made from the boxes' text as the menu opens; nothing leaves
// the program unless the entry is picked.
#include "app/links.h"
#include "app/main.h"

#include "widgets/dbedit.h"

#include <QDesktopServices>
#include <QMenu>

#include <functional>
#include <vector>

namespace app::links {

namespace {
Opener& opener()
{
    static Opener o;
    return o;
}

// The parts that are not empty, without their blanks, joined by sep.
QString joinParts(const QStringList& parts, const QString& sep)
{
    QStringList kept;
    for (const QString& p : parts)
        if (!p.trimmed().isEmpty()) kept << p.trimmed();
    return kept.join(sep);
}
} // namespace

QUrl mailUrl(const QString& address)
{
    const QString a = address.trimmed();
    if (a.isEmpty()) return {};
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(a);
    return url;
}

QUrl telUrl(const QString& number)
{
    const QString n = number.trimmed();
    QString digits;
    for (const QChar c : n)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
    if (digits.isEmpty()) return {};
    if (n.startsWith(QLatin1Char('+'))) digits.prepend(QLatin1Char('+'));
    return QUrl(QStringLiteral("tel:") + digits);
}

QUrl mapUrl(const QString& street, const QString& number, const QString& postcode, const QString& town)
{
    const QString space = QStringLiteral(" ");
    const QString query =
        joinParts({joinParts({street, number}, space), joinParts({postcode, town}, space)}, QStringLiteral(", "));
    if (query.isEmpty()) return {};
    return QUrl::fromEncoded("https://www.openstreetmap.org/search?query=" + QUrl::toPercentEncoding(query),
                             QUrl::StrictMode);
}

void setOpener(Opener o) { opener() = std::move(o); }

void open(const QUrl& url)
{
    if (opener())
        opener()(url);
    else
        QDesktopServices::openUrl(url);
}

} // namespace app::links

void TForm1::buildLinks()
{
    struct Link {
        std::vector<int> boxes; // catalogue numbers of the boxes
        const char* name;       // the entry's object name
        const char* text;
        std::function<QUrl()> url;
    };
    auto text = [this](int field) { return fieldEdits[field]->text(); };
    const std::vector<Link> links{
        {{12}, "EMailschreiben1", "E-Mail schreiben", [=] { return app::links::mailUrl(text(12)); }},
        {{8}, "Anrufen1", "Anrufen", [=] { return app::links::telUrl(text(8)); }},
        {{9}, "Anrufen1", "Anrufen", [=] { return app::links::telUrl(text(9)); }},
        {{10}, "Anrufen1", "Anrufen", [=] { return app::links::telUrl(text(10)); }},
        {{4, 6, 7},
         "AufderKartezeigen1",
         "Auf der Karte zeigen",
         [=] { return app::links::mapUrl(text(4), text(5), text(6), text(7)); }},
    };
    for (const Link& link : links) {
        for (const int field : link.boxes) {
            widgets::DBEdit* edit = fieldEdits[field];
            edit->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(edit, &QWidget::customContextMenuRequested, this, [edit, link](const QPoint& pos) {
                // The box's own entries first (undo, cut, copy, paste, ...).
                QMenu* menu = edit->createStandardContextMenu();
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->addSeparator();
                QAction* action = menu->addAction(QString::fromUtf8(link.text));
                action->setObjectName(QString::fromLatin1(link.name));
                const QUrl url = link.url();
                action->setEnabled(url.isValid());
                QObject::connect(action, &QAction::triggered, edit, [url] { app::links::open(url); });
                menu->popup(edit->mapToGlobal(pos));
            });
        }
    }
}
