/*
 * Builds a row of ten flat tool buttons that drive a data source's table: a click runs btnClick
 * inside guarded, which carries out the matching table call and then emits clicked. The Button
 * enumerators index buttons_, kButtonNames and the hint list alike, so all three keep the same
 * order. updateEnabled runs whenever the followed source's callback fires. It sets which buttons
 * can be pressed from the table's row position and edit state. Icons are painted into 16-pixel
 * pixmaps here rather than taken from the style.
 */
#include "widgets/dbnavigator.h"

#include "widgets/datasource.h"
#include "widgets/dialogs.h"
#include "widgets/guard.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>

namespace widgets {

namespace {

// The button icons, drawn here so that every button shows one on any
// style and theme: triangles for the moves, + and − for insert and delete,
// ▲ for edit, a tick for post, a cross for cancel and a circular arrow for
// refresh.
QPainterPath triangle(QPointF a, QPointF b, QPointF c)
{
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    return path;
}

// Coordinates run from 0 to 16. The 2-pixel pen with square caps draws the strokes of plus, minus,
// tick and cross. For example, First is a bar 2 wide from x 3 to 5, then a left arrow with its tip
// at x 6 and its base at x 12, from y 3 to 13.
QIcon drawIcon(DBNavigator::Button b)
{
    const int s = 16;
    QPixmap pm(s, s);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0, 0, 96);
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(ink);
    auto fill = [&](QPointF a, QPointF b, QPointF c) { p.fillPath(triangle(a, b, c), ink); };
    // A triangle pointing left or right, tip at tipX.
    auto arrow = [&](qreal tipX, qreal baseX) { fill({tipX, 8}, {baseX, 3}, {baseX, 13}); };
    switch (b) {
    case DBNavigator::First:
        p.fillRect(QRectF(3, 3, 2, 10), ink);
        arrow(6, 12);
        break;
    case DBNavigator::Prior: arrow(4, 11); break;
    case DBNavigator::Next: arrow(12, 5); break;
    case DBNavigator::Last:
        arrow(10, 4);
        p.fillRect(QRectF(11, 3, 2, 10), ink);
        break;
    case DBNavigator::Insert:
        p.drawLine(QPointF(8, 3), QPointF(8, 13));
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
        break;
    case DBNavigator::Delete: p.drawLine(QPointF(3, 8), QPointF(13, 8)); break;
    case DBNavigator::Edit: fill({8, 4}, {13, 12}, {3, 12}); break;
    case DBNavigator::Post:
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF{QPointF(3, 8), QPointF(7, 12), QPointF(13, 4)});
        break;
    case DBNavigator::Cancel:
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    case DBNavigator::Refresh: {
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree. The arc starts at 60° and sweeps 290°
        // counterclockwise to 350°, which leaves a gap at the upper right where the filled
        // arrowhead is drawn.
        p.drawArc(QRectF(3, 3, 10, 10), 60 * 16, 290 * 16);
        fill({14, 2}, {14, 8}, {8.5, 5});
        break;
    }
    }
    return QIcon(pm);
}

// Object names in Button order, one for each of the kButtons enumerators.
const char* const kButtonNames[DBNavigator::kButtons] = {
    "nbFirst", "nbPrior", "nbNext", "nbLast", "nbInsert", "nbDelete", "nbEdit", "nbPost", "nbCancel", "nbRefresh",
};

} // namespace

// One hint for each button in Button order, so setHints can index the list by the enumerator.
QStringList DBNavigator::defaultHints()
{
    return {QStringLiteral("Erster Datensatz"),     QStringLiteral("Vorheriger Datensatz"),
            QStringLiteral("Nächster Datensatz"),   QStringLiteral("Letzter Datensatz"),
            QStringLiteral("Datensatz einfügen"),   QStringLiteral("Datensatz löschen"),
            QStringLiteral("Datensatz bearbeiten"), QStringLiteral("Übernehmen"),
            QStringLiteral("Bearbeiten abbrechen"), QStringLiteral("Daten aktualisieren")};
}

DBNavigator::DBNavigator(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < kButtons; ++i) {
        auto b = static_cast<Button>(i);
        auto* btn = new QToolButton(this);
        btn->setObjectName(QString::fromLatin1(kButtonNames[i]));
        btn->setAutoRaise(true);
        // Without focus, a click on a button leaves the keyboard focus on the widget that had it.
        btn->setFocusPolicy(Qt::NoFocus);
        btn->setIcon(drawIcon(b));
        btn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Each lambda captures its own b by value; the call runs inside guarded with the navigator
        // as its widget.
        connect(btn, &QToolButton::clicked, this, [this, b] { guarded(this, [this, b] { btnClick(b); }); });
        layout->addWidget(btn);
        buttons_[i] = btn;
    }
    setHints(defaultHints());
    // With no source yet, every button starts disabled.
    updateEnabled();
}

void DBNavigator::setDataSource(DataSource* source)
{
    // Removes all connections from the old source to the navigator before following the new one.
    if (source_) disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_)
        source_->follow(
            this, [this] { updateEnabled(); },
            [this] {
                source_ = nullptr;
                updateEnabled();
            });
    updateEnabled();
}

void DBNavigator::setHints(const QStringList& hints)
{
    // A list shorter than ten leaves the remaining buttons without a tooltip; extra entries are
    // ignored.
    for (int i = 0; i < kButtons; ++i) buttons_[i]->setToolTip(i < hints.size() ? hints[i] : QString());
}

void DBNavigator::btnClick(Button b)
{
    // With no source or a closed table no action runs, but clicked is still emitted. If action
    // throws, clicked is not reached.
    if (source_ && source_->table().isOpen()) action(b);
    emit clicked(b);
}

// The button's table action; errors propagate to the caller.
void DBNavigator::action(Button b)
{
    table::Table& t = source_->table();
    switch (b) {
    case First: t.first(); break;
    case Prior: t.prior(); break;
    case Next: t.next(); break;
    case Last: t.last(); break;
    case Insert: t.insert(); break;
    case Delete:
        // With confirmation turned off the record goes at once; otherwise a refusal leaves it in
        // place.
        if (!confirmDelete_ || askConfirm(this, QStringLiteral("Datensatz löschen?"))) t.remove();
        break;
    case Edit: source_->edit(); break;
    case Post:
        // Post and Cancel do nothing unless the source reports editing.
        if (source_->editing()) t.post();
        break;
    case Cancel:
        if (source_->editing()) t.cancel();
        break;
    case Refresh: t.refresh(); break;
    }
}

// Moves are enabled away from the ends, delete with a record, edit while
// browsing, post and cancel while editing or inserting.
void DBNavigator::updateEnabled()
{
    const bool open = source_ && source_->table().isOpen();
    bool up = false, down = false, any = false, editing = false;
    if (open) {
        const table::Table& t = source_->table();
        const long row = t.currentRow();
        const long rows = t.rowCount();
        any = rows > 0;
        // Both the row and the bof/eof flags must allow a move. With 5 rows and row 4, up is true
        // and down is false (4 < 4 fails). Row -1 disables all four moves.
        up = row > 0 && !t.bof();
        down = row >= 0 && row < rows - 1 && !t.eof();
        editing = source_->editing();
    }
    buttons_[First]->setEnabled(up);
    buttons_[Prior]->setEnabled(up);
    buttons_[Next]->setEnabled(down);
    buttons_[Last]->setEnabled(down);
    buttons_[Insert]->setEnabled(open);
    // Insert needs only an open table; Delete also needs at least one row.
    buttons_[Delete]->setEnabled(open && any);
    buttons_[Edit]->setEnabled(open && !editing);
    buttons_[Post]->setEnabled(editing);
    buttons_[Cancel]->setEnabled(editing);
    buttons_[Refresh]->setEnabled(open);
}

} // namespace widgets
