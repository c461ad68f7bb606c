#include "widgets/spinedit.h"

#include <QLineEdit>

#include <algorithm>

namespace widgets {

namespace {

// The whole text as a number, sign and blanks allowed.
bool number(const QString& text, int& out)
{
    bool ok = false;
    out = text.trimmed().toInt(&ok);
    return ok;
}

} // namespace

SpinEdit::SpinEdit(QWidget* parent) : QSpinBox(parent)
{
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    setKeyboardTracking(true);
}

int SpinEdit::typedValue() const
{
    int n = 0;
    return number(lineEdit()->text(), n) ? n : minimum();
}

QValidator::State SpinEdit::validate(QString& input, int& pos) const
{
    const QValidator::State state = QSpinBox::validate(input, pos);
    int n = 0;
    // A number beyond a bound is not refused while it is typed.
    if (state == QValidator::Invalid && number(input, n) && (n >= 0 || minimum() < 0)) return QValidator::Intermediate;
    return state;
}

void SpinEdit::fixup(QString& input) const
{
    int n = 0;
    input = QString::number(number(input, n) ? std::clamp(n, minimum(), maximum()) : minimum());
}

} // namespace widgets
