// The keys of "adr.ini" that more than one window reads or that a close
// stores, each declared once with its section and default. Every window
// reads and writes them through these declarations.
#pragma once

#include "settings/keys.h"

#include <string>

namespace adrkeys {

using settings::FlagKey;
using settings::IntKey;
using settings::Section;
using settings::TextKey;

// ---- main window: bounds and column widths per screen resolution -------------
inline const Section kFenster{"Fenster", true};
inline const IntKey kLeft{kFenster, "Left", 2};
inline const IntKey kTop{kFenster, "Top", 2};
inline const IntKey kHeight{kFenster, "Height", 428};
inline const IntKey kWidth{kFenster, "Width", 608};
// "col0w" .. "col14w"; the default is the grid's design width.
inline IntKey columnWidth(int column) { return settings::numbered<int32_t>({"Tabelle", true}, "col", column, "w", 37); }

// ---- export folder, also the start of the print-to-file dialog ------------------
inline const TextKey kExportFolder{{"Daten"}, "Dir", ""};

// ---- the main window's menu switch of the birthday note ----------------------------
inline const FlagKey kBirthdayNote{{"Geburtstage"}, "Hinweis", false};

// ---- senders: the active one, and the four addresses --------------------------------
// The active sender's position 0 .. 3, stored by the main window's closing.
inline const IntKey kActiveSender{{"Absender"}, "Absender", 0};
// The same, stored by the sender menu and read by the envelope options.
inline const IntKey kChosenSender{{"Fenster"}, "Absender", 0};
// Line 0 .. 2 ("Name", "Strasse", "Ort") of sender k (1 .. 4), "" where missing.
inline TextKey senderLine(int k, int line)
{
    static const char* const kLines[3] = {"Name", "Strasse", "Ort"};
    return {{"Benutzer" + std::to_string(k)}, kLines[line], ""};
}
// A sender's name where it names the program's user: "unbekannt" where missing.
inline TextKey senderName(int k)
{
    TextKey key = senderLine(k, 0);
    key.def = "unbekannt";
    return key;
}

// Whether envelope format k (1 .. 4) prints the sender ("CheckBox" k).
inline FlagKey envelopeSender(int k) { return settings::numbered<bool>({"Umschlag"}, "CheckBox", k, "", true); }

// ---- large display windows: section base "Grossanzeige" or "Grossanzeige2" ----------
struct DisplayKeys {
    IntKey left, top, width, height;
    FlagKey shown;
    IntKey item;
    FlagKey grouped;
    IntKey fontHeight, fontColour;
    TextKey fontName;
    FlagKey bold, italic, strikeOut, underline;
};
// Window 1 or 2, in "Grossanzeige" or "Grossanzeige2"; item 8 is "TEL".
inline DisplayKeys displayKeys(int window)
{
    const Section s{window == 1 ? "Grossanzeige" : "Grossanzeige2", true};
    return {{s, "Left", 365},
            {s, "Top", window == 1 ? 3 : 70},
            {s, "Width", 250},
            {s, "Height", 60},
            {s, "Anzeigen", true},
            {s, "Item", 8},
            {s, "Gegliedert", false},
            {s, "Schriftgroesse", -24},
            {s, "Schriftfarbe", 0},
            {s, "Schriftname", "MS Sans Serif"},
            {s, "Fontstyle_Bold", false},
            {s, "Fontstyle_Italic", false},
            {s, "Fontstyle_StrikeOut", false},
            {s, "Fontstyle_Underline", false}};
}

} // namespace adrkeys
