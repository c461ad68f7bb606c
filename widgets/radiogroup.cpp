/*
 * Lays the buttons out in a grid and sends every selection change through select(), which stores
 * the index and emits changed() only when the index differs. Checking a button, whether the user
 * does it or setItemIndex() does, reaches select() through the button group's idToggled signal.
 */
#include "widgets/radiogroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

namespace widgets {

RadioGroup::RadioGroup(const QString& title, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(title, parent), group_(new QButtonGroup(this))
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 2, 8, 2);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(0);
    // For 7 items in 3 columns, perColumn is 3, so items 0–2 fill column 0 and items 3–5 fill
    // column 1; item 6 sits at row 0 of column 2. A columns value of 0 or less puts every item in
    // one column.
    const int perColumn = columns > 0 ? (int(items.size()) + columns - 1) / columns : int(items.size());
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items.at(i), this);
        b->setObjectName(QStringLiteral("RadioButton%1").arg(i));
        group_->addButton(b, i);
        grid->addWidget(b, perColumn > 0 ? i % perColumn : 0, perColumn > 0 ? i / perColumn : i);
        buttons_.append(b);
    }
    for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
    // Only the newly checked button counts, because unchecking the old one also fires idToggled.
    connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked) select(id);
    });
}

void RadioGroup::setItemIndex(int index)
{
    if (index >= count()) index = count() - 1;
    if (index < 0) index = -1;
    if (index == index_) return;
    if (index >= 0) {
        buttons_.at(index)->setChecked(true); // reported by the button group
        return;
    }
    // An exclusive group keeps one button checked; clearing needs a pause.
    group_->setExclusive(false);
    for (QRadioButton* b : buttons_) b->setChecked(false);
    group_->setExclusive(true);
    select(-1);
}

void RadioGroup::select(int index)
{
    if (index == index_) return;
    index_ = index;
    emit changed();
}

} // namespace widgets
