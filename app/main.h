// The main window: tool bar, search line with the incremental search and the
// record navigator, the edit panel with one data-bound edit box per address
// field, the grid of all addresses and the status bar. Its menu bar is the
// entry to every command of the program.
//
// The window's work is split by topic: main_layout.cpp builds the controls,
// main.cpp runs the life cycle (creation, first showing, activation,
// closing); the search
// line is in main_search.cpp, record editing in main_edit.cpp, the column
// switches and the stored window state in main_state.cpp, the clipboard copy
// and the row drag in main_clipboard.cpp, the clean-up in main_cleanup.cpp,
// the export in main_export.cpp, the import of vCard and CSV files (menu,
// drop, command line) in main_import.cpp, the address list printout in main_listprint.cpp, the
// sender addresses and the active sender in main_sender.cpp and the envelope
// printout in main_envelope.cpp, the menu "Bearbeiten" (undo, deleted
// addresses, backups) in main_undo.cpp.
#pragma once

#include "app/import_report.h"
#include "exchange/address.h"
#include "table/copy.h"
#include "table/table.h"
#include "table/undo.h"
#include "widgets/dbnavigator.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <string>

namespace birthday {
class Check;
}

class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QPlainTextEdit;
class QPrinter;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolButton;
class TGeloescht;

namespace settings {
class Changes;
class IniFile;
} // namespace settings

namespace phone {
class CallerIndex;
} // namespace phone

class BirthdaysWindow;
class QrCodeWindow;

namespace widgets {
class DataSource;
class DBEdit;
class DBGrid;
class OuterBounds;
class SaveDialog;
} // namespace widgets

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // What the other windows and the window tests reach; everything else,
    // the handlers above all, is the window's own (private below).

    // ---- the address table -----------------------------------------------------
    table::Table Table1;
    widgets::DataSource* DataSource1 = nullptr;
    // Refuses a wrong or future birthday before a store; listens after the
    // data source, whose boxes hand over their texts first.
    std::unique_ptr<birthday::Check> birthdayCheck;

    // ---- tool bar ----------------------------------------------------------------
    QToolButton* ToolButton1 = nullptr;           // " Ende "
    std::array<QToolButton*, 10> searchButtons{}; // ToolButton13, 14, 16..23

    // ---- search line -------------------------------------------------------------
    QWidget* Panel2 = nullptr;
    QLabel* Label1 = nullptr;   // "Suchen nach:"
    QLabel* Label2 = nullptr;   // the search field's label
    QLineEdit* Edit1 = nullptr; // the search entry
    widgets::DBNavigator* DBNavigator1 = nullptr;

    // ---- edit panel ----------------------------------------------------------------
    QWidget* Panel1 = nullptr;
    widgets::DBEdit *DBEdit1 = nullptr, *DBEdit2 = nullptr, *DBEdit3 = nullptr, *DBEdit4 = nullptr, *DBEdit5 = nullptr,
                    *DBEdit6 = nullptr, *DBEdit7 = nullptr, *DBEdit8 = nullptr, *DBEdit9 = nullptr, *DBEdit10 = nullptr,
                    *DBEdit11 = nullptr, *DBEdit12 = nullptr, *DBEdit13 = nullptr, *DBEdit14 = nullptr,
                    *DBEdit15 = nullptr;
    // The edit box of each catalogue field (0 ANRED .. 14 GEBDAT).
    std::array<widgets::DBEdit*, 15> fieldEdits{};
    QPlainTextEdit* Memo1 = nullptr; // hidden; the clipboard copy

    // ---- grid, status bar, timer -------------------------------------------------------
    widgets::DBGrid* DBGrid1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    std::array<QLabel*, 2> statusPanels{}; // 100 and 50 pixels wide
    QTimer* Timer1 = nullptr;

    // ---- menus -----------------------------------------------------------------------
    QMenu* Datei1 = nullptr;
    QMenu* Suchennach1 = nullptr;
    QMenu* Optionen1 = nullptr;
    QMenu* Briefumschlagdrucken1 = nullptr;
    QAction* Absenderadresse1 = nullptr;
    QMenu* aktiverAbsender1 = nullptr;
    QAction *N11 = nullptr, *N21 = nullptr, *N31 = nullptr, *N41 = nullptr;
    std::array<QAction*, 4> senderItems{}; // N11 .. N41
    QAction* Briefumschlagdruck1 = nullptr;
    std::array<QAction*, 15> columnSwitches{}; // Anrede1 .. Geburtstag1

    // ---- life cycle (main.cpp) -----------------------------------------------------------
    // Shows the large display options dialog, or brings it to the front.
    void Groanzeige1Click();

    // ---- search (main_search.cpp) ------------------------------------------------------
    void Name2Click();
    void Ort2Click();
    void Telefon2Click();
    void Timer1Timer();
    // The field the incremental search looks in ("NAME" at start).
    const std::string& searchField() const { return searchField_; }

    // ---- undo, deleted addresses, backups (main_undo.cpp) ------------------------------
    // The stores, inserts, deletes and recalls of this session; a clean-up
    // and a backup put back end it.
    table::UndoList undoList{Table1};
    TGeloescht* deletedWindow() const { return deleted_; }

    // ---- export (main_export.cpp) -----------------------------------------------------------
    widgets::SaveDialog* SaveDialog1 = nullptr;
    // The target of the table exports: its kind and name stay set until the
    // next table export.
    struct TargetTable {
        table::CopyKind tableType = table::CopyKind::Dbase;
        std::string tableName;
    } Table2;
    void SaveDialog1TypeChange();

    // ---- import (main_import.cpp) -------------------------------------------------------
    // Imports vCard and CSV files (told apart by their content) into the
    // table: a CSV file's columns assigned in the column dialog, a duplicate
    // asked about (or answered for all), the wait panel up for a long file,
    // and the report shown at the end. A file that cannot be read is
    // reported and the others are still imported.
    void importFiles(const QStringList& files);
    // The report window of the last import; null before the first.
    TImportReport* importReport() const { return importReport_; }

    // ---- list printing (main_listprint.cpp) ---------------------------------------------
    // The print dialog's printer, shared by the list and the envelopes: the
    // chosen printer and its settings stay from one use to the next.
    QPrinter& printDialogPrinter();
    // Readies that printer for a job of its own kind: the job's name, and
    // where the printer writes a file, that name in the export folder, so
    // that one job never offers to overwrite another's file.
    QPrinter& printDialogPrinter(const QString& fileName);

    // ---- sender addresses (main_sender.cpp) -------------------------------------------
    // The position (1 .. 4) of the checked item of "aktiver Absender"; 0 for none.
    int activeSender() const;
    // The caption with the name of sender n as the sender dialog holds it,
    // stored or not (the stored one while there is no dialog).
    void captionFromSender(int n);

    // ---- clipboard (main_clipboard.cpp) ----------------------------------------------------
    void inZwischenablagekopieren1Click();
    // What dragging row `row` of the grid out gives: the card as text/vcard
    // and as a .vcf file named after the address.
    QMimeData* rowDragData(long row);

    // ---- telephone numbers, birthdays, QR code (main_phone.cpp) -------------
    QAction* Rufnummersuchen1 = nullptr;    // "&Rufnummer suchen...", Ctrl+R
    QAction* Geburtstage1 = nullptr;        // "&Geburtstage...", Ctrl+G
    QAction* Geburtstagshinweis1 = nullptr; // "Geburtstags&hinweis beim Start"
    QAction* QRCode1 = nullptr;             // "&QR-Code der Adresse..."
    // Makes the record current (ends a pending edit first); false when it
    // is no live record of the table.
    bool goToRecord(long recno);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // vCard and CSV files dropped onto the window are imported.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // ---- tool bar ----------------------------------------------------------------
    QToolBar* ToolBar1 = nullptr;

    // ---- grid, status bar, timer -------------------------------------------------------
    // Beside the panels, for a few seconds: the note of characters an edit
    // box put in by their nearest form.
    QLabel* StatusPanel3 = nullptr;

    // ---- menus -----------------------------------------------------------------------
    QMenu* SichtbareFelder1 = nullptr;
    QMenu* Datensatz1 = nullptr;
    QAction* Aufrumen1 = nullptr;
    QAction* Tabelleprfen1 = nullptr;
    QAction* Synchronisieren1 = nullptr;
    QAction* Synchronisation1 = nullptr; // in "&Optionen"
    QAction* Export1 = nullptr;
    QAction* Import1 = nullptr;
    QAction *A6Umschlag1 = nullptr, *A6breiterUmschlag1 = nullptr, *A5Umschlag1 = nullptr, *A4Umschlag1 = nullptr;
    QAction* Listedrucken1 = nullptr;
    QActionGroup* senderGroup = nullptr;
    QAction* Listendruck1 = nullptr;
    QAction* Groanzeige1 = nullptr;
    QAction* Beenden1 = nullptr;
    QAction* Datensatzeinfgen1 = nullptr;
    QAction* Datensatzlschen1 = nullptr;
    QAction* inZwischenablagekopieren1 = nullptr;
    std::array<QAction*, 10> searchItems{}; // Name2 .. Land2
    QActionGroup* searchGroup = nullptr;
    QAction* ber1 = nullptr; // "&Über", last in the menu bar
    QMenu* Bearbeiten1 = nullptr;
    QAction* Rckgngig1 = nullptr;                  // "&Rückgängig", Ctrl+Z
    QAction* Wiederherstellen1 = nullptr;          // "&Wiederherstellen", Ctrl+Y
    QAction* GelschteAdressen1 = nullptr;          // "&Gelöschte Adressen..."
    QAction* Sicherungwiederherstellen1 = nullptr; // "&Sicherung wiederherstellen..."
    QAction* DoppelteAdressensuchen1 = nullptr;    // "&Doppelte Adressen suchen..."

    // ---- life cycle (main.cpp) -----------------------------------------------------------
    void FormCreate();
    void FormShow();
    void FormActivate();
    // Stores the window state, with the large displays' bounds and the
    // active sender, in one write. A settings file that cannot be written is
    // reported once; the large displays are hidden all the same.
    void FormClose();
    void Beenden1Click();
    void ToolButton1Click();
    // Shows the about box, or brings it to the front as it is.
    void ber1Click();

    // ---- search (main_search.cpp) ------------------------------------------------------
    void Vorname2Click();
    void Handy2Click();
    void FAX2Click();
    void DienstTelefon1Click();
    void EMail2Click();
    void Zusatz2Click();
    void Land2Click();
    void ToolButton13Click();
    void ToolButton14Click();
    void ToolButton16Click();
    void ToolButton17Click();
    void ToolButton18Click();
    void ToolButton19Click();
    void ToolButton20Click();
    void ToolButton21Click();
    void ToolButton22Click();
    void ToolButton23Click();
    void Edit1Change();
    // Record keys in the search entry and the grid; true when consumed.
    bool Edit1KeyDown(int key);

    // ---- editing (main_edit.cpp) -------------------------------------------------------------
    // Keys in the fifteen edit boxes; true when consumed.
    bool DBEdit1KeyPress(int key);
    void DBEdit5Change();
    void DBNavigator1Click(widgets::DBNavigator::Button button);
    void Datensatzeinfgen1Click();
    void Datensatzlschen1Click();

    // ---- clean-up and check (main_cleanup.cpp) ----------------------------------------------
    void Aufrumen1Click();
    // Before a clean-up that removes deleted addresses: says how many will
    // go and offers their list; true to go on.
    bool askBeforeCleanUp();
    void Tabelleprfen1Click();
    // The two-way sync with the CardDAV server of "Optionen Synchronisation"
    // (main_sync.cpp).
    void Synchronisieren1Click();
    void OptionenSynchronisation1Click();

    // ---- undo, deleted addresses, backups (main_undo.cpp) ------------------------------
    void Rckgngig1Click();
    void Wiederherstellen1Click();
    // Shows the window of deleted addresses, or brings it to the front.
    void GelschteAdressen1Click();
    void Sicherungwiederherstellen1Click();
    // Groups the addresses that are the same person and shows them side by
    // side for merging; a message when there are none.
    void DoppelteAdressensuchen1Click();
    // The folder of the address table (where its backups go).
    std::string dataFolder() const;
    // Puts backup `name` back in place of the table (closed meanwhile,
    // opened again also after a failure); the undo list ends.
    void restoreBackup(const std::string& name);

    // ---- export (main_export.cpp) -----------------------------------------------------------
    void Export1Click();

    // ---- import (main_import.cpp) -------------------------------------------------------
    // The open dialog, then the import of the chosen files.
    void Import1Click();

    // ---- list printing (main_listprint.cpp) ---------------------------------------------
    void Listedrucken1Click();
    void Listendruck1Click();

    // ---- sender addresses (main_sender.cpp) -------------------------------------------
    void Absenderadresse1Click();
    void N11Click();
    void N21Click();
    void N31Click();
    void N41Click();
    // The caption "Kontaktei von " and the stored name of sender n
    // ("unbekannt" where the key is missing).
    void captionFromSettings(int n);

    // ---- envelopes (main_envelope.cpp) ----------------------------------------------------
    void A6Umschlag1Click();
    void A6breiterUmschlag1Click();
    void A5Umschlag1Click();
    void A4Umschlag1Click();
    void Briefumschlagdruck1Click();

    // ---- clipboard (main_clipboard.cpp) ----------------------------------------------------
    // The twelve lines of the current address, CR LF between them.
    QString clipboardText() const;
    // The address as the edit boxes show it.
    exchange::Address shownAddress() const;
    // "Anna Müller.vcf"; "Adresse.vcf" for an address without a name.
    static QString cardFileName(const exchange::Address& a);

    // ---- telephone numbers, birthdays, QR code (main_phone.cpp) -------------
    // Asks for a number and makes current the address that has it in TEL,
    // HANDY, TELDIENST or FAX, however written; several: the user picks one.
    void Rufnummersuchen1Click();
    void Geburtstage1Click();
    void Geburtstagshinweis1Click();
    // Shows the current address as a vCard QR code.
    void QRCode1Click();
    // "Heute hat Geburtstag: ..." when switched on and someone has.
    void birthdayNote();

    // Window construction (main_layout.cpp).
    void buildMenus();
    void buildToolBar();
    void buildSearchLine(QWidget* parent);
    void buildEditPanel(QWidget* parent);
    void buildGrid(QWidget* parent);
    void buildStatusBar();
    void buildSaveDialog();
    void buildSenderMenu();
    void buildPhoneMenus();
    // Dragging a grid row out (main_clipboard.cpp).
    class RowDrag;
    void buildRowDrag();
    void buildEditMenu();
    // Takes back (or makes again) the last step of the undo list.
    void stepUndo(bool back);
    // Undo and redo enabled as the list allows.
    void updateUndoActions();
    // Undo or redo keys in the search entry, the grid and the edit boxes;
    // true when the event was dealt with.
    bool undoKey(QObject* watched, QEvent* event);
    // The link entries of the e-mail, telephone and address boxes' context
    // menus (main_links.cpp).
    void buildLinks();

    // Sender steps of the creation and closing handlers (main_sender.cpp).
    void restoreSender(const settings::IniFile& ini);
    void storeSender(settings::Changes& changes);
    void chooseSender(int k);
    // Prints an envelope of format k (1 .. 4) for the current address.
    void printEnvelope(int k);

    // Opens the address table with every bound field present; throws
    // table::TableError.
    void openTable();
    void handOverToConverter();
    // A table that cannot be used: its error, then the program ends.
    void refuseTable(const QString& message);
    // Stores a record still being edited before the window closes; false
    // keeps the window open (the store was refused, and the user did not
    // choose to drop the change).
    bool storeBeforeClosing();
    // Shows the note for a few seconds in the status bar.
    void showNote(const QString& note);

    void chooseSearchField(int row);
    void switchColumn(int column);
    void lockSearchLine();
    void unlockSearchLine();
    void focusSearchEntry();
    // Runs a handler through the guard, with this window as the parent.
    void run(void (TForm1::*handler)());

    std::string searchField_ = "NAME";
    bool shown_ = false;
    bool closing_ = false;
    // A close found the record's store refused: the next one asks whether
    // to drop the change. Forgotten when the table leaves edit state.
    bool storeRefused_ = false;
    QTimer* noteTimer_ = nullptr;
    widgets::OuterBounds* outerBounds_ = nullptr; // the stored frame bounds
    // The caller lookup, made at the first search by number.
    std::unique_ptr<phone::CallerIndex> callers_;
    BirthdaysWindow* birthdays_ = nullptr;
    QrCodeWindow* qrCode_ = nullptr;
    QPointer<TImportReport> importReport_;
    QString importFolder_; // where the open dialog of the last import was
    TGeloescht* deleted_ = nullptr;
};

// The one instance: the application's main window.
extern TForm1* Form1;
