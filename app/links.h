// Links out of the edit panel: an e-mail address, a telephone number or an
// address handed to the desktop (mail program, telephone program, a map in
// the web browser), only when the user picks the entry in an edit box's
// context menu.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace app::links {

// "mailto:" and the address without the blanks around it; an invalid URL
// for a box without an address.
QUrl mailUrl(const QString& address);
// "tel:" and the number's digits, a leading "+" kept ("+49 (30) 12-34"
// gives "tel:+49301234"); invalid without a digit.
QUrl telUrl(const QString& number);
// The OpenStreetMap search for street, number, postcode and town
// ("Hauptstr. 5, 12345 Berlin"), percent-encoded; invalid when all are empty.
QUrl mapUrl(const QString& street, const QString& number, const QString& postcode, const QString& town);

// Hands a URL to the desktop: QDesktopServices::openUrl, unless a test put
// its own opener in place (nullptr: the desktop's again).
using Opener = std::function<void(const QUrl&)>;
void setOpener(Opener opener);
void open(const QUrl& url);

} // namespace app::links
