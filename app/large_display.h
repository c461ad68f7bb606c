// The large displays: two small floating windows, each showing one field of
// the current address in large type, for reading a number while dialling.
// Both are built from the one design below; TForm8 (unit Grossanzeige) and
// TForm10 (unit Grossanzeige_2) differ only in their settings section and the
// default of "Top". Each reads its section when it is created and writes its
// bounds back whenever it is closed; the options dialog (TForm7) changes
// field, font and visibility while the program runs and stores them.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <string>

class QAction;
class QMenu;

namespace settings {
class Changes;
class IniFile;
} // namespace settings

namespace adrkeys {
struct DisplayKeys;
}

namespace widgets {
class DBLabel;
class OuterBounds;
} // namespace widgets

namespace largedisplay {

// One field a display can show; the "Item" number is the index.
struct Field {
    const char* name;     // the table field
    const char* title;    // window title, pop-up item and radio item (UTF-8)
    const char* itemName; // the pop-up item's component name
};
inline constexpr std::array<Field, 15> kFields{{
    {"ANRED", "Anrede", "Anrede3"},
    {"ZUSATZ", "Zusatz", "Zusatz4"},
    {"NAME", "Name", "Name3"},
    {"VORNAME", "Vorname", "Vorname3"},
    {"STRASSE", "Straße", "Strae2"},
    {"NR", "Hausnummer", "Hausnummer1"},
    {"PLZ", "PLZ", "PLZ2"},
    {"ORT", "Ort", "Ort3"},
    {"TEL", "Telefon", "Telefon3"},
    {"HANDY", "Handy", "Handy3"},
    {"TELDIENST", "Telefon Dienst", "TelefonDienst1"},
    {"FAX", "FAX", "FAX3"},
    {"E_MAIL", "E-Mail", "EMail3"},
    {"LAND", "Land", "Land3"},
    {"GEBDAT", "Geburtstag", "Geburtstag1"},
}};
inline constexpr int kDefaultItem = 8; // "TEL"

// The label font as the settings file keeps it. The height is in pixels of a
// screen of 96 dots per inch: negative for the character height, positive for
// the cell height including internal leading (-24 is 18 points). On screens
// of other logical resolutions the font keeps its size in points, so that it
// reads the same.
struct DisplayFont {
    QString name = QStringLiteral("MS Sans Serif");
    int32_t height = -24;
    int32_t colour = 0; // colour number (widgets/colour.h)
    bool bold = false;
    bool italic = false;
    bool strikeOut = false;
    bool underline = false;
    bool operator==(const DisplayFont&) const = default;
};

// Reads "Schriftgroesse", "Schriftfarbe", "Schriftname" and the four style
// flags; missing keys give the defaults above.
DisplayFont readFont(const settings::IniFile& ini, const adrkeys::DisplayKeys& keys);
// Sets the same keys in that order.
void writeFont(settings::Changes& changes, const adrkeys::DisplayKeys& keys, const DisplayFont& font);

// The font on the screen, and the stored font of a font chosen in the font
// dialog (face, size and styles; the colour is kept apart).
QFont screenFont(const DisplayFont& font);
DisplayFont storedFont(const QFont& font, int32_t colour);

} // namespace largedisplay

class LargeDisplay : public QWidget {
    Q_OBJECT
public:
    ~LargeDisplay() override;

    widgets::DBLabel* DBText1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Anrede2 = nullptr;            // "Momentane Anzeige"
    std::array<QAction*, 15> fieldItems{}; // Anrede3 .. Geburtstag1
    QAction* originaleEinstellung1 = nullptr;
    QAction* Anrufen2 = nullptr; // "Anrufen", for a number shown

    // Reads the section: bounds, font, "Anzeigen", "Item".
    void FormCreate();
    // Writes the bounds; throws settings::WriteError.
    void FormClose();
    // Closing at the program's end, for windows shown or hidden: the bounds
    // go into the closing's changes, which the main window stores with its
    // own, and the window is hidden.
    void Close(settings::Changes& changes);
    // The keys of this window's section.
    adrkeys::DisplayKeys keys() const;
    void storeBounds(settings::Changes& changes) const;

    // ---- pop-up menu --------------------------------------------------------------
    void Anrede2Click();
    void Anrede3Click();
    void Zusatz4Click();
    void Name3Click();
    void Vorname3Click();
    void Strae2Click();
    void Hausnummer1Click();
    void PLZ2Click();
    void Ort3Click();
    void Telefon3Click();
    void Handy3Click();
    void TelefonDienst1Click();
    void FAX3Click();
    void EMail3Click();
    void Land3Click();
    void Geburtstag1Click();
    void originaleEinstellung1Click();
    // Dials the number shown through the desktop's tel: handler.
    void Anrufen2Click();

    // ---- what the options dialog sets ---------------------------------------------
    // Field name and window title from that row of the field table.
    void showField(int item);
    // A whole font for the label.
    void setLabelFont(const largedisplay::DisplayFont& font);
    const largedisplay::DisplayFont& labelFont() const { return font_; }
    // Telephone numbers in a readable grouping ("030 1234567") instead of
    // as stored; kept as "Gegliedert" in the section, off by default.
    void setGrouped(bool grouped);
    bool grouped() const { return grouped_; }
    // Whether the field shown is one of the four telephone number fields.
    bool showsNumber() const;

    // The field name and title taken at the end of creation.
    const QString& restoreField() const { return restoreField_; }
    const QString& restoreTitle() const { return restoreTitle_; }
    // The settings section at the current screen size.
    std::string section() const;

signals:
    // The user closed the window (close box or Alt+F4), not the program.
    void closedByUser();

protected:
    LargeDisplay(const QString& name, int window);
    // Runs the creation handler; a failure is shown and ends it there.
    void create();

    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fieldCommand(int item);
    // Back to the main window's search entry, where it can take the focus.
    void returnFocus();

    int window_; // 1 or 2
    widgets::OuterBounds* outerBounds_ = nullptr;
    largedisplay::DisplayFont font_;
    bool grouped_ = false;
    QString restoreField_, restoreTitle_;
};
