/*
 * Builds the sender address dialog: twelve line edits for four addresses of three lines each, laid
 * out in a loop and kept both in the edits array and in Edit1..Edit12. The constructor fills them
 * from the settings through FormCreate. An event filter on every field turns Enter into a move to
 * the next field; in the last field it presses the close button while that button is the default.
 * Closing goes through closeEvent to FormClose, which writes all twelve lines, reports a failed
 * write, renames the main window's sender menu items and hides the dialog.
 */
#include "app/Absend.h"
#include "app/adr_keys.h"
#include "app/closing.h"
#include "app/environment.h"
#include "app/main.h"

#include "settings/inifile.h"
#include "widgets/codec.h"
#include "widgets/guard.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

// Set by the constructor and cleared by the destructor only while it still points at the dying
// instance.
TForm4* Form4 = nullptr;

namespace {

// Only the top-left corner is given, so adjustSize sizes each label to its text. The number
// becomes the object name Label2, Label3 and so on.
QLabel* label(QWidget* parent, int number, const QString& text, int left, int top)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("Label%1").arg(number));
    l->move(left, top);
    l->adjustSize();
    return l;
}

} // namespace

TForm4::TForm4(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    Form4 = this;
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Absenderadresse"));
    // Replaces the flags passed to the base constructor: a title and close button only, with no
    // minimise or maximise and a fixed size.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(338, 471);
    // The program ends with its main window, whether this one is open or not.
    setAttribute(Qt::WA_QuitOnClose, false);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    setFont(f);
    move(5, 7);

    auto* intro =
        new QLabel(QString::fromUtf8("Hier bitte die erste Adresse eintragen. Diese Adresse erscheint beim Start des "
                                     "Programms im Eröffnungsbild und ist gleichzeitig die erste Absenderadresse."),
                   this);
    intro->setObjectName(QStringLiteral("Label1"));
    intro->setWordWrap(true);
    intro->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    intro->setGeometry(8, 8, 305, 41);

    // Label1 is the intro text, so the generated labels start at 2. Address 1's captions are
    // Label2..Label4 and the heading is Label5. Each later address takes one "Adresse n:" label
    // and three captions, ending at Label17.
    int labelNumber = 2;
    const char* const captions[3] = {"Name", "Straße Nr", "PLZ Ort"};
    // Each address: three labelled fields 24 pixels apart, the labels 5
    // pixels below their field's top; addresses 2 to 4 under a heading.
    const int tops[4] = {56, 168, 264, 360};
    // For k = 1 the heading sits at y 136 and the "Adresse 2:" label at 168 - 16 = 152. The fields
    // are at 168, 192 and 216, and their captions at 173, 197 and 221.
    for (int k = 0; k < 4; ++k) {
        if (k == 1) {
            auto* heading = label(this, labelNumber++, QStringLiteral("Weitere Absenderadressen:"), 64, 136);
            // Keeps the heading at least 131 by 13 pixels, even when its size hint is smaller.
            heading->setFixedSize(heading->sizeHint().expandedTo(QSize(131, 13)));
        }
        if (k > 0) label(this, labelNumber++, QStringLiteral("Adresse %1:").arg(k + 1), 64, tops[k] - 16);
        for (int line = 0; line < 3; ++line) {
            const int top = tops[k] + 24 * line;
            QLabel* l = label(this, labelNumber++, QString::fromUtf8(captions[line]), 8, top + 5);
            auto* edit = new QLineEdit(this);
            // Edit numbers run 3k + line + 1, matching the edits index 3k + line. Edit1..Edit3 are
            // sender 1 and Edit10..Edit12 are sender 4.
            edit->setObjectName(QStringLiteral("Edit%1").arg(3 * k + line + 1));
            edit->setGeometry(64, top, 217, 21);
            // Every field is filtered by this dialog, so eventFilter can handle Enter and watch
            // Edit12's focus.
            edit->installEventFilter(this);
            l->setBuddy(edit);
            edits[size_t(3 * k + line)] = edit;
        }
    }
    Edit1 = edits[0];
    Edit2 = edits[1];
    Edit3 = edits[2];
    Edit4 = edits[3];
    Edit5 = edits[4];
    Edit6 = edits[5];
    Edit7 = edits[6];
    Edit8 = edits[7];
    Edit9 = edits[8];
    Edit10 = edits[9];
    Edit11 = edits[10];
    Edit12 = edits[11];
    // Chains the tab order through all twelve fields in index order; the button is left out of it.
    for (size_t i = 0; i + 1 < edits.size(); ++i) setTabOrder(edits[i], edits[i + 1]);

    Button1 = new QPushButton(QString::fromUtf8("Schließen"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(128, 440, 75, 25);
    // Not auto-default, so the button becomes the default only while Edit12 has the focus, through
    // Edit12Enter and Edit12Exit.
    Button1->setAutoDefault(false);
    Button1->setFocusPolicy(Qt::ClickFocus); // not a tab stop
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    widgets::guarded(this, [this] { FormCreate(); });
}

// The fields are children deleted by the QObject base after this body has run, when the TForm4
// part is already gone. Focus-out events from their deletion would otherwise still reach
// eventFilter.
TForm4::~TForm4()
{
    // The fields lose the focus while they are destroyed.
    for (QLineEdit* edit : edits) edit->removeEventFilter(this);
    if (Form4 == this) Form4 = nullptr;
}

// k = 1..4 maps to index 0, 3, 6 or 9, that is Edit1, Edit4, Edit7 or Edit10; any other k gives an
// empty string.
QString TForm4::nameOf(int k) const { return k >= 1 && k <= 4 ? edits[size_t(3 * (k - 1))]->text() : QString(); }

void TForm4::FormCreate()
{
    const settings::IniFile ini = app::settingsFile();
    // The first sender shows what belongs where until the user writes it.
    const char* const firstDefaults[3] = {"Vorname Name", "Straße Nr", "PLZ Ort"};
    for (int k = 1; k <= 4; ++k)
        for (int line = 0; line < 3; ++line) {
            settings::TextKey key = adrkeys::senderLine(k, line);
            // Only sender 1 gets a non-empty default. The default is converted to Windows-1252
            // like the stored bytes, and the value read is converted back for the field.
            if (k == 1) key.def = widgets::toCp1252(QString::fromUtf8(firstDefaults[line]));
            edits[size_t(3 * (k - 1) + line)]->setText(widgets::fromCp1252(ini.read(key)));
        }
}

void TForm4::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Runs on every activation, not only the first, so each return to the dialog puts the focus
    // back in Edit1.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void TForm4::FormActivate() { Edit1->setFocus(Qt::ActiveWindowFocusReason); }

void TForm4::Button1Click() { close(); }

void TForm4::closeEvent(QCloseEvent* event)
{
    widgets::guarded(this, [this] { FormClose(); });
    // Accepted even when storing failed, so the close always goes through; FormClose has already
    // hidden the window.
    event->accept();
}

void TForm4::FormClose()
{
    // A settings file that cannot be written is reported once and does not
    // keep the dialog open; its fields keep the texts for this run.
    app::ClosingSteps steps(this);
    steps.run([this] {
        settings::Changes changes;
        for (int k = 1; k <= 4; ++k)
            for (int line = 0; line < 3; ++line)
                changes.set(adrkeys::senderLine(k, line), widgets::toCp1252(edits[size_t(3 * (k - 1) + line)]->text()));
        // All twelve lines are collected first and written in a single call.
        app::settingsFile().write(changes);
    });
    // report returns false when the write failed; the result stays available through storeFailed.
    storeFailed_ = !steps.report();
    if (Form1) {
        // The menu items take their names from the fields, not the file, so they show the typed
        // names even after a failed write.
        for (int k = 1; k <= 4; ++k) Form1->senderItems[size_t(k - 1)]->setText(nameOf(k));
        Form1->captionFromSender(Form1->activeSender());
    }
    hide();
}

bool TForm4::enterToNext(size_t i, int key)
{
    // Enter in the last index has no next field and is not consumed.
    if ((key != Qt::Key_Return && key != Qt::Key_Enter) || i + 1 >= edits.size()) return false;
    edits[i + 1]->setFocus(Qt::TabFocusReason);
    return true;
}

bool TForm4::defaultButtonKey(int key)
{
    // Acts only while Button1 is the default, that is while Edit12 has the focus; otherwise the
    // key passes on to the field.
    if ((key != Qt::Key_Return && key != Qt::Key_Enter) || !Button1->isDefault()) return false;
    Button1->click();
    return true;
}

void TForm4::Edit12Enter() { Button1->setDefault(true); }

void TForm4::Edit12Exit() { Button1->setDefault(false); }

bool TForm4::eventFilter(QObject* watched, QEvent* event)
{
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit) return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        using Handler = bool (TForm4::*)(int);
        // Eleven handlers for Edit1..Edit11. Edit12 is answered before the lookup below, so the
        // index found is at most 10 and stays inside this table.
        static constexpr Handler kKeyPress[11] = {
            &TForm4::Edit1KeyPress, &TForm4::Edit2KeyPress,  &TForm4::Edit3KeyPress, &TForm4::Edit4KeyPress,
            &TForm4::Edit5KeyPress, &TForm4::Edit6KeyPress,  &TForm4::Edit7KeyPress, &TForm4::Edit8KeyPress,
            &TForm4::Edit9KeyPress, &TForm4::Edit10KeyPress, &TForm4::Edit11KeyPress};
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (edit == Edit12) return defaultButtonKey(key);
        const auto it = std::find(edits.begin(), edits.end(), edit);
        // A watched line edit that is not among the edits does not consume the key.
        return it != edits.end() && (this->*kKeyPress[it - edits.begin()])(key);
    }
    case QEvent::FocusIn:
        if (edit == Edit12) Edit12Enter();
        // Focus events are never consumed, so the fields still receive them.
        return false;
    case QEvent::FocusOut:
        if (edit == Edit12) Edit12Exit();
        return false;
    default: return false;
    }
}
