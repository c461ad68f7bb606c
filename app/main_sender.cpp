// The sender addresses as the main window sees them: the command that opens
// the sender address dialog, the active-sender menu, the window caption that
// names the active sender, and restoring and storing the choice.
#include "app/Absend.h"
#include "app/adr_keys.h"
#include "app/environment.h"
#include "app/main.h"

#include "settings/inifile.h"
#include "widgets/codec.h"
#include "widgets/outerbounds.h"

#include <QAction>
#include <QActionGroup>

#include <cstdint>

namespace {

const QString kCaption = QStringLiteral("Kontaktei von ");

} // namespace

void TForm1::Absenderadresse1Click()
{
    // Modeless: the main window stays usable beside it.
    widgets::toFront(Form4);
}

int TForm1::activeSender() const
{
    for (size_t i = 0; i < senderItems.size(); ++i)
        if (senderItems[i]->isChecked()) return int(i) + 1;
    return 0;
}

void TForm1::captionFromSettings(int n)
{
    setWindowTitle(kCaption + widgets::fromCp1252(app::settingsFile().read(adrkeys::senderName(n))));
}

void TForm1::captionFromSender(int n)
{
    if (Form4)
        setWindowTitle(kCaption + Form4->nameOf(n));
    else
        captionFromSettings(n);
}

void TForm1::restoreSender(const settings::IniFile& ini)
{
    for (int k = 1; k <= 4; ++k)
        senderItems[size_t(k - 1)]->setText(widgets::fromCp1252(ini.read(adrkeys::senderLine(k, 0))));
    // An index the program never writes counts as the first sender.
    int32_t i = ini.read(adrkeys::kActiveSender);
    if (i < 0 || i > 3) i = 0;
    senderItems[size_t(i)]->setChecked(true);
    setWindowTitle(kCaption + widgets::fromCp1252(ini.read(adrkeys::senderName(i + 1))));
}

void TForm1::storeSender(settings::Changes& changes)
{
    changes.set(adrkeys::kActiveSender, std::max(0, activeSender() - 1));
}

void TForm1::chooseSender(int k)
{
    senderItems[size_t(k - 1)]->setChecked(true);
    captionFromSender(k);
    app::settingsFile().write(adrkeys::kChosenSender, k - 1);
}

void TForm1::N11Click() { chooseSender(1); }
void TForm1::N21Click() { chooseSender(2); }
void TForm1::N31Click() { chooseSender(3); }
void TForm1::N41Click() { chooseSender(4); }
