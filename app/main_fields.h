// The main window's per-field tables: the edit panel's boxes, the grid's
// columns with their switches, and the ten search fields. Each is indexed by
// the address field catalogue number or the search field's place in the menu.
#pragma once

#include <Qt>
#include <array>

namespace mainwindow {

// One edit box of the edit panel, by catalogue number (= Tab order).
struct EditSpec {
    int number;        // n of DBEditn
    const char* label; // UTF-8
    int labelLeft, labelTop;
    int left, top, width;
    int limit; // 0: none of its own
};
inline constexpr std::array<EditSpec, 15> kEdits{{
    {7, "Anrede:", 8, 16, 72, 8, 220, 20},
    {11, "Zusatz:", 312, 16, 368, 8, 97, 100},
    {1, "Name:", 8, 40, 72, 32, 220, 100},
    {2, "Vorname:", 312, 40, 368, 32, 220, 100},
    {3, "Straße:", 8, 64, 72, 56, 137, 100},
    {4, "Nr:", 224, 64, 248, 56, 44, 8},
    {5, "PLZ:", 312, 64, 368, 56, 41, 5},
    {6, "Ort:", 424, 64, 448, 56, 140, 100},
    {9, "Telefon:", 8, 88, 72, 80, 220, 80},
    {13, "Handy:", 312, 88, 368, 80, 220, 80},
    {15, "Tel. Dienst:", 8, 112, 72, 104, 220, 80},
    {12, "FAX:", 312, 112, 368, 104, 220, 80},
    {14, "E-Mail:", 8, 136, 72, 128, 220, 80},
    {10, "Land:", 312, 136, 368, 128, 220, 100},
    {8, "Geburts tag:", 467, 4, 512, 8, 76, 0},
}};
inline constexpr int kGebdat = 14;
inline constexpr int kPlz = 6;

// One grid column and its switch in "&Sichtbare Felder", by catalogue number.
struct ColumnSpec {
    const char* title; // grid column title
    const char* item;  // menu item
    const char* name;  // menu item's component name
};
inline constexpr std::array<ColumnSpec, 15> kColumns{{
    {"Anrede", "&Anrede", "Anrede1"},
    {"Zusatz", "&Zusatz", "Zusatz1"},
    {"Name", "&Name", "Name1"},
    {"Vorname", "&Vorname", "Vorname1"},
    {"Straße", "&Straße", "Strae1"},
    {"Nr", "N&ummer", "Nummer1"},
    {"PLZ", "&PLZ", "PLZ1"},
    {"Ort", "&Ort", "Ort1"},
    {"Telefon", "&Telefon", "Telefon1"},
    {"Handy", "&Handy", "Handy1"},
    {"Tel. Dienst", "Tel. &Dienst", "TelDienst1"},
    {"FAX", "&FAX", "FAX1"},
    {"E-Mail", "&E-Mail", "EMail1"},
    {"Land", "&Land", "Land1"},
    {"Geb.-Tag", "&Geburtstag", "Geburtstag1"},
}};
inline constexpr int kDefaultColumnWidth = 37;

// One search field: its item in "S&uchen nach", key, search label, index and
// tool button, in menu order.
struct SearchSpec {
    const char* field;
    const char* item;
    const char* itemName;
    Qt::Key key;
    const char* label;
    const char* index;
    const char* button;
    const char* hint;
    const char* buttonName;
};
inline constexpr std::array<SearchSpec, 10> kSearchFields{{
    {"NAME", "&Name", "Name2", Qt::Key_F1, "Name:", "NAME.NDX", "Name", "Suchen nach Name", "ToolButton13"},
    {"VORNAME", "&Vorname", "Vorname2", Qt::Key_F2, "Vorname:", "VORNAME.NDX", "Vorname", "Suchen nach Vorname",
     "ToolButton14"},
    {"ORT", "&Ort", "Ort2", Qt::Key_F3, "Ort:", "ORT.NDX", "Ort", "Suchen nach Ort", "ToolButton16"},
    {"TEL", "&Telefon", "Telefon2", Qt::Key_F4, "Telefon-Nr.:", "TEL.NDX", "Tel.", "Suchen nach Telefon-Nummer",
     "ToolButton17"},
    {"HANDY", "&Handy", "Handy2", Qt::Key_F5, "Handy-Nr.:", "HANDY.NDX", "Handy", "Suchen nach Handy-Nummer",
     "ToolButton18"},
    {"FAX", "&FAX", "FAX2", Qt::Key_F6, "FAX-Nr.:", "FAX.NDX", "FAX", "Suchen nach FAX-Nummer", "ToolButton19"},
    {"TELDIENST", "&Dienst Telefon", "DienstTelefon1", Qt::Key_F7, "Dienst-Telefon:", "TELDIENST.NDX", "Dienst",
     "Suchen nach Dienst-Telefonnummer", "ToolButton20"},
    {"E_MAIL", "&E-Mail", "EMail2", Qt::Key_F8, "E-Mail:", "E_MAIL.NDX", "E-Mail", "Suchen nach E-Mail",
     "ToolButton21"},
    {"ZUSATZ", "&Zusatz", "Zusatz2", Qt::Key_F9, "Zusatz:", "ZUSATZ.NDX", "Zusatz", "Suchen nach Zusatz",
     "ToolButton22"},
    {"LAND", "&Land", "Land2", Qt::Key_F10, "Land:", "LAND.NDX", "Land", "Suchen nach Land", "ToolButton23"},
}};

} // namespace mainwindow
