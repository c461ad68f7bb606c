// The dialog seam, the guard around handlers and the menu keys of line edits.
#include "widgets/dialogs.h"
#include "widgets/guard.h"
#include "widgets/menukeys.h"
#include "widgets/platform.h"
#include "widgets/scripted_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <stdexcept>

using namespace widgets;

namespace {

// Answers the next modal message box by the text of one of its buttons and
// records its caption and button texts.
struct BoxAnswer {
    QString caption;
    QStringList buttons;
    // Call this before the blocking dialog call: the zero-delay timer fires only once the modal
    // box's own event loop runs. The lambda captures this, so the BoxAnswer must outlive that
    // call. Each local one here does.
    void clickLater(const QString& button)
    {
        QTimer::singleShot(0, [this, button] {
            // When the timer fires, the active modal widget is the message box opened by the call
            // that follows clickLater. If it is no QMessageBox, the check fails.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            caption = box->windowTitle();
            for (QAbstractButton* b : box->buttons()) {
                buttons << b->text();
                // The loop goes on after the click, so buttons holds every text in the order
                // box->buttons() gives them, not only those before the match.
                if (b->text() == button) b->click();
            }
        });
    }
};

} // namespace

class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    // Sets the display name to the text the checks below expect as the caption of error and yes/no
    // boxes.
    void initTestCase() { QApplication::setApplicationDisplayName(QStringLiteral("Kontaktei")); }

    void scriptedDialogsRecordAndAnswer()
    {
        {
            // While d lives, dialogs() returns it (checked next). Once the block ends, dialogs()
            // is no longer a ScriptedDialogs (checked after the block).
            ScriptedDialogs d;
            QCOMPARE(&dialogs(), &d);
            // Answers are used in queue order: the first askConfirm gets false, the second true.
            d.answer(false);
            d.answer(true);
            QVERIFY(!askConfirm(nullptr, QStringLiteral("Datensatz löschen?")));
            QVERIFY(askConfirm(nullptr, QStringLiteral("Datensatz löschen?")));
            // With the queue empty, askConfirm returns false. The call still counts, so
            // unanswered() is 1.
            QVERIFY(!askConfirm(nullptr, QStringLiteral("noch einmal?"))); // nothing queued
            QCOMPARE(d.unanswered(), 1);
            // Warnings, information and errors take no answer but are recorded, as calls 3, 4 and
            // 5.
            showWarning(nullptr, QStringLiteral("w"));
            showInformation(nullptr, QStringLiteral("i"));
            showError(nullptr, QStringLiteral("e"));
            d.answer(true);
            QVERIFY(askYesNo(nullptr, QStringLiteral("Ohne Speichern beenden?")));

            SaveRequest r;
            r.title = QStringLiteral("Export");
            r.filters = QStringList{QStringLiteral("A (*.txt)"), QStringLiteral("B (*.csv)")};
            // Gives the file name and the 1-based filter index (2 is "B (*.csv)"), which save
            // writes back into r.
            d.answerSave(QStringLiteral("/tmp/x.csv"), 2);
            QVERIFY(dialogs().save(nullptr, r));
            QCOMPARE(r.fileName, QStringLiteral("/tmp/x.csv"));
            QCOMPARE(r.filterIndex, 2);

            const auto& calls = d.calls();
            // There are eight calls: three confirms (one unanswered), warning, information, error,
            // question and save.
            QCOMPARE(calls.size(), 8);
            QCOMPARE(calls[0].caption, QStringLiteral("Bestätigung"));
            QCOMPARE(calls[0].text, QStringLiteral("Datensatz löschen?"));
            QCOMPARE(calls[3].caption, QStringLiteral("Warnung"));
            QCOMPARE(calls[4].caption, QStringLiteral("Information"));
            // The error box takes the display name as its caption. The warning and information
            // boxes have fixed German captions.
            QCOMPARE(calls[5].caption, QStringLiteral("Kontaktei"));
            QCOMPARE(calls[6].kind, ScriptedDialogs::Kind::Question);
            QCOMPARE(calls[6].caption, QStringLiteral("Kontaktei"));
            QCOMPARE(calls[7].request.filters.size(), 2);
        }
        // Gone again: the Qt dialogs are back.
        QVERIFY(dynamic_cast<ScriptedDialogs*>(&dialogs()) == nullptr);
    }

    void qtBoxesHaveGermanCaptionsAndButtons()
    {
        BoxAnswer a;
        a.clickLater(QStringLiteral("Abbrechen"));
        QVERIFY(!askConfirm(nullptr, QStringLiteral("Datensatz löschen?")));
        QCOMPARE(a.caption, QStringLiteral("Bestätigung"));
        // The order is the one box->buttons() returns, recorded by BoxAnswer.
        QCOMPARE(a.buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Abbrechen")}));

        BoxAnswer b;
        b.clickLater(QStringLiteral("OK"));
        QVERIFY(askConfirm(nullptr, QStringLiteral("?")));

        BoxAnswer e;
        e.clickLater(QStringLiteral("OK"));
        showError(nullptr, QStringLiteral("kaputt"));
        QCOMPARE(e.caption, QStringLiteral("Kontaktei"));
        QCOMPARE(e.buttons, QStringList{QStringLiteral("OK")});

        BoxAnswer w;
        w.clickLater(QStringLiteral("OK"));
        showWarning(nullptr, QStringLiteral("w"));
        QCOMPARE(w.caption, QStringLiteral("Warnung"));

        for (const bool yes : {true, false}) {
            BoxAnswer q;
            // The button texts carry the mnemonic ampersand, so the match uses the raw text.
            q.clickLater(yes ? QStringLiteral("&Ja") : QStringLiteral("&Nein"));
            QCOMPARE(askYesNo(nullptr, QStringLiteral("Ohne Speichern beenden?")), yes);
            QCOMPARE(q.caption, QStringLiteral("Kontaktei"));
            // Sorted first, because only the set of buttons is checked, not their order.
            q.buttons.sort();
            QCOMPARE(q.buttons, (QStringList{QStringLiteral("&Ja"), QStringLiteral("&Nein")}));
        }
    }

    // The Qt save dialog starts in the folder with the chosen filter and
    // adds the default suffix; the chosen filter comes back 1-based.
    void qtSaveDialogHonoursTheRequest()
    {
        QTemporaryDir dir;
        SaveRequest r;
        r.title = QStringLiteral("Export");
        r.filters =
            QStringList{QStringLiteral("Text mit Tabulator (*.txt)"), QStringLiteral("Text mit Semikolon (*.csv)")};
        // The index is 1-based, so the dialog is expected to preselect r.filters[1].
        r.filterIndex = 2;
        r.defaultSuffix = QStringLiteral("csv");
        r.directory = dir.path();
        QString filter, folder, title;
        // Captures by reference; the lambda runs inside save's modal loop, before save returns.
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            filter = dlg->selectedNameFilter();
            folder = dlg->directory().absolutePath();
            title = dlg->windowTitle();
            // A bare name: the default suffix "csv" turns it into "adressen.csv".
            dlg->selectFile(QStringLiteral("adressen"));
            QMetaObject::invokeMethod(dlg, "accept");
        });
        QVERIFY(dialogs().save(nullptr, r));
        QCOMPARE(filter, r.filters[1]);
        QCOMPARE(folder, QDir(dir.path()).absolutePath());
        QCOMPARE(title, QStringLiteral("Export"));
        QCOMPARE(r.fileName, dir.filePath(QStringLiteral("adressen.csv")));
        QCOMPARE(r.filterIndex, 2);
    }

    // Picking another type in the open dialog runs the caller's type change,
    // whose default suffix then goes to a bare name; the scripted dialogs
    // pick the type the same way, before the name.
    void saveDialogFollowsATypeChange()
    {
        QTemporaryDir dir;
        SaveRequest r;
        r.filters = QStringList{QStringLiteral("Text (*.txt)"), QStringLiteral("Dbase (*.dbf)")};
        r.defaultSuffix = QStringLiteral("txt");
        r.directory = dir.path();
        // Counts the runs of typeChange; each run is meant to be one real change of type.
        int changes = 0;
        r.typeChange = [&changes](SaveRequest& req) {
            ++changes;
            // When this runs, req.filterIndex already holds the new 1-based type: 2 gives "dbf",
            // anything else "txt".
            req.defaultSuffix = req.filterIndex == 2 ? QStringLiteral("dbf") : QStringLiteral("txt");
        };
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            // Looked up by object name; if the dialog has no such child, the test fails here.
            auto* types = dlg->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            QVERIFY(types);
            // setCurrentIndex alone emits no activated signal, so both signals a click sends are
            // emitted by hand.
            types->setCurrentIndex(1);
            emit types->activated(1); // what a click on the entry emits
            emit types->textActivated(types->itemText(1));
            dlg->selectFile(QStringLiteral("liste"));
            QMetaObject::invokeMethod(dlg, "accept");
        });
        QVERIFY(dialogs().save(nullptr, r));
        // Two signals were emitted for one pick, yet the caller's change ran once.
        QCOMPARE(changes, 1);
        QCOMPARE(r.filterIndex, 2);
        QCOMPARE(r.fileName, dir.filePath(QStringLiteral("liste.dbf")));

        ScriptedDialogs d;
        // Back to type 1, so that the scripted answer's index 2 is a change: typeChange runs
        // (changes becomes 2) before the bare "/tmp/liste" gets ".dbf".
        r.filterIndex = 1;
        r.defaultSuffix = QStringLiteral("txt");
        d.answerSave(QStringLiteral("/tmp/liste"), 2);
        QVERIFY(dialogs().save(nullptr, r));
        QCOMPARE(changes, 2);
        QCOMPARE(r.fileName, QStringLiteral("/tmp/liste.dbf"));
        // filterIndex is already 2, so typeChange does not run and the name, which has its own
        // suffix, stays as given.
        d.answerSave(QStringLiteral("/tmp/liste.csv"), 2); // same type: no change
        QVERIFY(dialogs().save(nullptr, r));
        QCOMPARE(changes, 2);
        QCOMPARE(r.fileName, QStringLiteral("/tmp/liste.csv"));
    }

    void qtProgressBoxEndsTheJob()
    {
        QWidget parent;
        parent.show();
        // 10 is the number of steps for the job.
        std::unique_ptr<Progress> p = dialogs().progress(&parent, QStringLiteral("Liste drucken"),
                                                         QStringLiteral("Die Adressliste wird gedruckt ..."), 10);
        // The box is found as a named child of parent, so progress() parents it to the widget
        // passed in.
        auto* box = parent.findChild<QProgressDialog*>(QStringLiteral("ProgressBox"));
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Liste drucken"));
        QCOMPARE(box->labelText(), QStringLiteral("Die Adressliste wird gedruckt ..."));
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QStringList buttons;
        for (QPushButton* b : box->findChildren<QPushButton*>()) buttons << b->text();
        QCOMPARE(buttons, QStringList{QStringLiteral("Abbrechen")});
        // step returns true while the job may go on. After the click on Abbrechen, step(2) returns
        // false.
        QVERIFY(p->step(1));
        box->findChild<QPushButton*>()->click();
        QVERIFY(!p->step(2));
    }

    void guardShowsTheErrorAndStops()
    {
        ScriptedDialogs d;
        int steps = 0;
        // guarded catches the exception, shows its text as an error and returns false. The second
        // ++steps is never reached, so steps stays 1.
        bool ok = guarded(nullptr, [&] {
            ++steps;
            throw std::runtime_error("nach /x/adr.ini kann nicht geschrieben werden");
            ++steps;
        });
        QVERIFY(!ok);
        QCOMPARE(steps, 1);
        // A handler that does not throw gives true and no error box.
        QVERIFY(guarded(nullptr, [&] { ++steps; }));
        // The message holds the byte 0xFC, which is not valid UTF-8. The expected text in
        // errors[1] shows it arriving as "ü".
        QVERIFY(!guarded(nullptr, [] { throw std::runtime_error("Datum ung\xFCltig"); }));
        // An exception not derived from std::exception is caught too and still gives an error box,
        // the third one counted below. Its text is not checked.
        QVERIFY(!guarded(nullptr, [] { throw 42; }));
        auto errors = d.calls(ScriptedDialogs::Kind::Error);
        QCOMPARE(errors.size(), 3);
        QCOMPARE(errors[0].text, QStringLiteral("nach /x/adr.ini kann nicht geschrieben werden"));
        QCOMPARE(errors[1].text, QStringLiteral("Datum ungültig"));
        QCOMPARE(errors[0].caption, QStringLiteral("Kontaktei"));
    }

    // Ctrl+A, Ctrl+C and function keys reach the menu's shortcuts from a
    // line edit that has the filter; other keys stay with the line edit.
    void menuKeysWinOverLineEdit()
    {
        QMainWindow w;
        auto* edit = new QLineEdit(&w);
        w.setCentralWidget(edit);
        // The filter goes on the line edit only; the actions live on the main window.
        MenuKeys::install(edit);
        int selectAll = 0, copy = 0, f4 = 0, paste = 0;
        // Each action counts its own triggers; its shortcut works from the edit because the action
        // belongs to the focused edit's window.
        auto add = [&](QKeySequence k, int& counter) {
            auto* a = new QAction(&w);
            a->setShortcut(k);
            connect(a, &QAction::triggered, [&counter] { ++counter; });
            w.addAction(a);
        };
        add(QKeySequence(Qt::CTRL | Qt::Key_A), selectAll);
        add(QKeySequence(Qt::CTRL | Qt::Key_C), copy);
        add(QKeySequence(Qt::Key_F4), f4);
        add(QKeySequence(Qt::CTRL | Qt::Key_V), paste);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        edit->setFocus();
        edit->setText(QStringLiteral("abc"));
        // Without a selection, a still empty selection after Ctrl+A shows the edit's own
        // select-all did not run.
        edit->deselect();

        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_F4);
        QCOMPARE(selectAll, 1);
        QCOMPARE(copy, 1);
        QCOMPARE(f4, 1);
        QVERIFY(!edit->hasSelectedText());
        // Ctrl+V is the line edit's: it claims it, the action does not run.
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        // The filter leaves Ctrl+V to the edit, whose paste takes it, so the window's action never
        // fires.
        QCOMPARE(paste, 0);
    }

    // Qt's own texts in German; the design fonts map to Liberation Sans.
    void setupGivesGermanQtAndDesignFonts()
    {
        // Installs the German Qt translation and the font substitutions checked below.
        setupApplication(*qApp);
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
        QCOMPARE(QFont::substitute(QStringLiteral("MS Sans Serif")).toLower(), QStringLiteral("liberation sans"));
        QCOMPARE(QFont::substitute(QStringLiteral("Arial")).toLower(), QStringLiteral("liberation sans"));
        // QFontInfo reports the family actually resolved, so this check holds only where
        // Liberation Sans is installed.
        QCOMPARE(QFontInfo(QFont(QStringLiteral("MS Sans Serif"))).family(), QStringLiteral("Liberation Sans"));
    }
};

// A full QApplication is needed here, unlike the GUI-less main of the data place test, since real
// dialogs and windows are shown.
QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
