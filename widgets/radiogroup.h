// A titled group of radio buttons laid out in columns, filled top to bottom,
// with one item or none selected (item index -1). Every change of the
// selection, by mouse, by keyboard or by setItemIndex(), is reported by
// changed(); choosing the item that is selected already is no change.
#pragma once

#include <QGroupBox>
#include <QList>

class QButtonGroup;
class QGridLayout;
class QRadioButton;

namespace widgets {

class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString& title, const QStringList& items, int columns, QWidget* parent = nullptr);

    int itemIndex() const { return index_; }
    // Numbers past the last item select the last one, negative numbers
    // clear the selection.
    void setItemIndex(int index);
    int count() const { return int(buttons_.size()); }
    QRadioButton* button(int index) const { return buttons_.at(index); }

signals:
    void changed();

private:
    void select(int index);

    QButtonGroup* group_;
    QList<QRadioButton*> buttons_;
    int index_ = -1;
};

} // namespace widgets
