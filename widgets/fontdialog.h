// The program's one font dialog for screen fonts: face, style, size in points
// and, where a window's font settings keep them, the effects strike-out,
// underline and a colour; with a sample of the choice. German throughout,
// whatever translation Qt has loaded.
#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace widgets {

class FontDialog : public QDialog {
    Q_OBJECT
public:
    // What the dialog offers besides face, style and size.
    enum class Effects { None, StylesOnly, WithColour };

    FontDialog(const QFont& font, const QColor& colour, QWidget* parent = nullptr,
               Effects effects = Effects::WithColour);

    // The choice: face, size in points, bold, italic, strike-out, underline
    // (without effects: those of the starting font).
    QFont selectedFont() const;
    QColor selectedColour() const;

    // The colours offered, with their names; a starting colour that is not
    // among them is offered as "Benutzerdefiniert" besides.
    static QList<std::pair<QString, QColor>> standardColours();

private:
    void faceTyped(const QString& text);
    void sizeTyped(const QString& text);
    void refresh();
    // The face chosen: typed, or found in the list by its first letters.
    QString face() const;
    // The size typed, or 0 when it is no size.
    double size() const;

    QLineEdit* faceEdit_;
    QListWidget* faceList_;
    QLineEdit* styleEdit_;
    QListWidget* styleList_;
    QLineEdit* sizeEdit_;
    QListWidget* sizeList_;
    QCheckBox* strikeOut_;
    QCheckBox* underline_;
    QComboBox* colour_;
    QLabel* sample_;
    QPushButton* ok_;
};

} // namespace widgets
