// A number field with up and down buttons that lets the user type a number
// beyond its bounds: the typed number counts as it stands until the field
// loses the focus, and is then brought to the nearest bound. A value set by
// the program is brought into the bounds at once; a text that is not a
// number counts as the minimum.
#pragma once

#include <QSpinBox>

namespace widgets {

class SpinEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit SpinEdit(QWidget* parent = nullptr);

    // The number as typed (out of bounds included); the minimum for a text
    // that is not a number.
    int typedValue() const;

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
};

} // namespace widgets
