/*
 * Builds a font dialog of three columns (face, style and size), each an edit above a list, with an
 * effects box and a live sample below. Typing in the face edit selects the first list entry that
 * starts with the text, and picking in a list copies the entry into its edit. Every change runs
 * refresh(), which enables OK and repaints the sample from selectedFont() and selectedColour().
 * The lists' signals are blocked while the code itself moves their selection, so an edit and its
 * list do not rewrite each other in a loop. A size is read from the edit, with a comma or a
 * period, and counts only from 1 to 1638 points.
 */
#include "widgets/fontdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cmath>

namespace widgets {

namespace {

// The styles a stored font can hold: bold and italic.
const char* const kStyles[] = {"Standard", "Kursiv", "Fett", "Fett Kursiv"};
// The sizes offered in the size list; any other size in range can still be typed.
const int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
// The largest size the dialog takes, in points.
constexpr double kMaxSize = 1638;

// A size in points as users write it: "12", "10,5".
QString sizeText(double points)
{
    // Rounds to tenths and shows a decimal only when one remains: 10.46 becomes 10.5 and is shown
    // as "10,5", while 12.0 is shown as "12".
    const double r = std::round(points * 10) / 10;
    QString t = QString::number(r, 'f', r == std::floor(r) ? 0 : 1);
    return t.replace(QLatin1Char('.'), QLatin1Char(','));
}

// A 24 by 12 pixel patch of the colour, used as the icon of its entry in the colour list.
QIcon swatch(const QColor& c)
{
    QPixmap p(24, 12);
    p.fill(c);
    return QIcon(p);
}

QListWidget* list(QWidget* parent, const char* name, const QStringList& items)
{
    auto* l = new QListWidget(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->addItems(items);
    return l;
}

QLineEdit* edit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// Selects the first item that starts with text, without touching the text.
void selectPrefix(QListWidget* l, const QString& text)
{
    // Blocks the list's signals so that moving the selection does not run the currentTextChanged
    // handlers, which would overwrite the edit the user is typing in. An empty text matches the
    // first item, because every string starts with it.
    const QSignalBlocker quiet(l);
    for (int i = 0; i < l->count(); ++i) {
        if (l->item(i)->text().startsWith(text.trimmed(), Qt::CaseInsensitive)) {
            l->setCurrentRow(i);
            l->scrollToItem(l->item(i), QAbstractItemView::PositionAtTop);
            return;
        }
    }
    // With no match only the selection is cleared and the current item stays, which is why face()
    // also checks that the item is selected.
    l->clearSelection();
}

} // namespace

QList<std::pair<QString, QColor>> FontDialog::standardColours()
{
    return {
        {QStringLiteral("Schwarz"), QColor(0, 0, 0)},         {QStringLiteral("Dunkelrot"), QColor(128, 0, 0)},
        {QString::fromUtf8("Grün"), QColor(0, 128, 0)},       {QString::fromUtf8("Olivgrün"), QColor(128, 128, 0)},
        {QStringLiteral("Dunkelblau"), QColor(0, 0, 128)},    {QStringLiteral("Lila"), QColor(128, 0, 128)},
        {QString::fromUtf8("Blaugrün"), QColor(0, 128, 128)}, {QStringLiteral("Grau"), QColor(128, 128, 128)},
        {QStringLiteral("Silber"), QColor(192, 192, 192)},    {QStringLiteral("Rot"), QColor(255, 0, 0)},
        {QString::fromUtf8("Hellgrün"), QColor(0, 255, 0)},   {QStringLiteral("Gelb"), QColor(255, 255, 0)},
        {QStringLiteral("Blau"), QColor(0, 0, 255)},          {QStringLiteral("Fuchsie"), QColor(255, 0, 255)},
        {QStringLiteral("Aquamarin"), QColor(0, 255, 255)},   {QString::fromUtf8("Weiß"), QColor(255, 255, 255)},
    };
}

FontDialog::FontDialog(const QFont& font, const QColor& colour, QWidget* parent, Effects offered) : QDialog(parent)
{
    setObjectName(QStringLiteral("FontDialog"));
    setWindowTitle(QStringLiteral("Schriftart"));

    QStringList sizes;
    for (int s : kSizes) sizes << QString::number(s);
    QStringList styles;
    for (const char* s : kStyles) styles << QString::fromUtf8(s);

    faceEdit_ = edit(this, "FaceEdit");
    faceList_ = list(this, "FaceList", QFontDatabase::families());
    styleEdit_ = edit(this, "StyleEdit");
    styleEdit_->setReadOnly(true);
    styleList_ = list(this, "StyleList", styles);
    sizeEdit_ = edit(this, "SizeEdit");
    // Takes up to four digits and at most one decimal after a comma or period, such as "10,5".
    // Values it lets through but outside 1 to 1638, such as "0" or "9999", are refused later by
    // size().
    sizeEdit_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}([,.][0-9]?)?")), sizeEdit_));
    sizeList_ = list(this, "SizeList", sizes);

    auto* columns = new QGridLayout;
    // The style label leads to the list, since the style edit is read-only.
    const std::pair<const char*, QWidget*> heads[] = {
        {"Schrift&art:", faceEdit_}, {"Schrift&schnitt:", styleList_}, {"Schrift&grad:", sizeEdit_}};
    int c = 0;
    for (const auto& [caption, buddy] : heads) {
        auto* label = new QLabel(QString::fromUtf8(caption), this);
        label->setBuddy(buddy);
        columns->addWidget(label, 0, c++);
    }
    columns->addWidget(faceEdit_, 1, 0);
    columns->addWidget(styleEdit_, 1, 1);
    columns->addWidget(sizeEdit_, 1, 2);
    columns->addWidget(faceList_, 2, 0);
    columns->addWidget(styleList_, 2, 1);
    columns->addWidget(sizeList_, 2, 2);
    columns->setColumnStretch(0, 3);
    columns->setColumnStretch(1, 2);
    columns->setColumnStretch(2, 1);
    columns->setVerticalSpacing(2);

    auto* effects = new QGroupBox(QStringLiteral("Effekte"), this);
    effects->setObjectName(QStringLiteral("Effects"));
    strikeOut_ = new QCheckBox(QStringLiteral("&Durchgestrichen"), effects);
    strikeOut_->setObjectName(QStringLiteral("StrikeOut"));
    underline_ = new QCheckBox(QStringLiteral("&Unterstrichen"), effects);
    underline_->setObjectName(QStringLiteral("Underline"));
    colour_ = new QComboBox(effects);
    colour_->setObjectName(QStringLiteral("Colour"));
    for (const auto& [name, c] : standardColours()) colour_->addItem(swatch(c), name, c);
    // Colours are compared as RGB, the form stored in the entries. An invalid starting colour
    // selects black, and a colour that is not a standard one is appended as a custom entry and
    // selected.
    int at = colour_->findData(colour.isValid() ? colour.toRgb() : QColor(Qt::black));
    if (at < 0) {
        colour_->addItem(swatch(colour), QStringLiteral("Benutzerdefiniert"), colour.toRgb());
        at = colour_->count() - 1;
    }
    colour_->setCurrentIndex(at);
    auto* colourLabel = new QLabel(QStringLiteral("&Farbe:"), effects);
    colourLabel->setBuddy(colour_);
    auto* effectsColumn = new QVBoxLayout(effects);
    effectsColumn->addWidget(strikeOut_);
    effectsColumn->addWidget(underline_);
    effectsColumn->addWidget(colourLabel);
    effectsColumn->addWidget(colour_);
    effectsColumn->addStretch(1);
    // StylesOnly shows the effects box without the colour, and None hides the whole box. The
    // controls still exist and hold the starting values, which selectedFont() reads in every case.
    colourLabel->setVisible(offered == Effects::WithColour);
    colour_->setVisible(offered == Effects::WithColour);
    effects->setVisible(offered != Effects::None);

    auto* sampleBox = new QGroupBox(QStringLiteral("Beispiel"), this);
    sample_ = new QLabel(QStringLiteral("AaBbYyZz"), sampleBox);
    sample_->setObjectName(QStringLiteral("Sample"));
    sample_->setAlignment(Qt::AlignCenter);
    sample_->setMinimumHeight(72);
    // The Ignored size policy keeps a large sample font from growing the dialog.
    sample_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto* sampleColumn = new QVBoxLayout(sampleBox);
    sampleColumn->addWidget(sample_);

    auto* lower = new QHBoxLayout;
    lower->addWidget(effects, 1);
    lower->addWidget(sampleBox, 2);

    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok_->setObjectName(QStringLiteral("OkButton"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    ok_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* page = new QVBoxLayout(this);
    page->addLayout(columns, 1);
    page->addLayout(lower);
    page->addWidget(buttons);
    resize(470, 400);

    // The starting font.
    faceEdit_->setText(font.family());
    selectPrefix(faceList_, font.family());
    // The row follows the order of kStyles: bold adds 2 and italic adds 1, so a bold italic font
    // selects row 3, "Fett Kursiv".
    const int style = (font.bold() ? 2 : 0) + (font.italic() ? 1 : 0);
    styleList_->setCurrentRow(style);
    styleEdit_->setText(styles.at(style));
    double points = font.pointSizeF();
    // A font sized in pixels has no point size, so its size is converted at the logical DPI: 16
    // pixels at 96 DPI give 12 points. With neither size set, 8 points are used.
    if (points <= 0 && font.pixelSize() > 0) points = font.pixelSize() * 72.0 / logicalDpiY();
    sizeEdit_->setText(sizeText(points > 0 ? points : 8));
    // A prefix match selects "12" for "12", while "10,5" matches no entry and leaves the list
    // unselected.
    selectPrefix(sizeList_, sizeEdit_->text());
    strikeOut_->setChecked(font.strikeOut());
    underline_->setChecked(font.underline());

    // textEdited fires only when the user types, so the handlers below that set the face edit's
    // text do not run faceTyped again.
    connect(faceEdit_, &QLineEdit::textEdited, this, &FontDialog::faceTyped);
    // A face picked in the list, also the one that typing found already.
    connect(faceList_, &QListWidget::currentTextChanged, this, [this](const QString& t) {
        faceEdit_->setText(t);
        refresh();
    });
    // Clicking the entry that typing already made current does not change the list's current item,
    // so only this handler copies the full name into the edit.
    connect(faceList_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        faceEdit_->setText(item->text());
        refresh();
    });
    connect(styleList_, &QListWidget::currentTextChanged, this, [this](const QString& t) {
        styleEdit_->setText(t);
        refresh();
    });
    // textChanged also fires when the size list sets the text; sizeTyped blocks the list's
    // signals, so the two do not keep calling each other.
    connect(sizeEdit_, &QLineEdit::textChanged, this, &FontDialog::sizeTyped);
    connect(sizeList_, &QListWidget::currentTextChanged, this, [this](const QString& t) {
        sizeEdit_->setText(t);
        refresh();
    });
    connect(strikeOut_, &QCheckBox::toggled, this, &FontDialog::refresh);
    connect(underline_, &QCheckBox::toggled, this, &FontDialog::refresh);
    connect(colour_, &QComboBox::currentIndexChanged, this, &FontDialog::refresh);
    // Runs once with the starting values to set up the sample and the OK button.
    refresh();
    faceEdit_->setFocus();
}

void FontDialog::faceTyped(const QString& text)
{
    selectPrefix(faceList_, text);
    refresh();
}

void FontDialog::sizeTyped(const QString& text)
{
    const QSignalBlocker quiet(sizeList_);
    // Unlike the face, a size selects an entry only when it matches exactly, so "1" does not
    // select "10".
    const auto found = sizeList_->findItems(text.trimmed(), Qt::MatchExactly);
    if (found.isEmpty())
        sizeList_->clearSelection();
    else
        sizeList_->setCurrentItem(found.first());
    refresh();
}

double FontDialog::size() const
{
    QString t = sizeEdit_->text().trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double s = t.toDouble(&ok);
    return ok && s >= 1 && s <= kMaxSize ? s : 0;
}

QString FontDialog::face() const
{
    // The first letters of a face stand for the face the list found for
    // them; a name the list does not know is taken as typed.
    const QString typed = faceEdit_->text().trimmed();
    // With "ari" typed and "Arial" selected, the result is "Arial". With no selected entry, or one
    // that does not start with the text, the trimmed text is returned as typed, so an empty edit
    // gives an empty face.
    if (const QListWidgetItem* found = faceList_->currentItem();
        found && found->isSelected() && !typed.isEmpty() && found->text().startsWith(typed, Qt::CaseInsensitive))
        return found->text();
    return typed;
}

QFont FontDialog::selectedFont() const
{
    QFont f(face());
    // currentRow() is -1 when there is no current row, which maps to "Standard". Rows 2 and 3 are
    // bold, rows 1 and 3 italic.
    const int style = qMax(0, styleList_->currentRow());
    f.setBold(style >= 2);
    f.setItalic(style % 2 == 1);
    // An invalid size falls back to 8 points, as in the constructor.
    f.setPointSizeF(size() > 0 ? size() : 8);
    f.setStrikeOut(strikeOut_->isChecked());
    f.setUnderline(underline_->isChecked());
    return f;
}

// The RGB colour stored as the data of the current entry.
QColor FontDialog::selectedColour() const { return colour_->currentData().value<QColor>(); }

void FontDialog::refresh()
{
    // A face and a size are needed; an unknown face is taken as typed and
    // the font matching picks a substitute.
    ok_->setEnabled(!face().isEmpty() && size() > 0);
    QFont f = selectedFont();
    // The sample stays within its box for very large sizes.
    f.setPointSizeF(qMin(f.pointSizeF(), 48.0));
    // Only the sample's copy is capped: a 72-point choice is drawn at 48 points, while
    // selectedFont() still returns 72.
    sample_->setFont(f);
    QPalette p = sample_->palette();
    // The colour goes through the palette because a QFont holds none. The current entry's colour
    // is used even when the colour list is hidden.
    p.setColor(QPalette::WindowText, selectedColour());
    sample_->setPalette(p);
}

} // namespace widgets
