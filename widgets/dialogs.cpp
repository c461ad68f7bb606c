// The Qt implementation of the dialog seam: real message boxes and the
// common save, print and font dialogs. Button texts are set here, so the
// boxes speak German whatever translation is loaded.
#include "widgets/dialogs.h"
#include "widgets/fontdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace widgets {

namespace {

// A box with one "OK" button, or "OK" and "Abbrechen"; true for OK.
bool box(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text, bool withCancel)
{
    // Starts with no standard buttons and adds its own, so the button texts are the German ones
    // set here.
    QMessageBox mb(icon, caption, text, QMessageBox::NoButton, parent);
    QPushButton* ok = mb.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    QPushButton* cancel = nullptr;
    if (withCancel) {
        cancel = mb.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
        mb.setEscapeButton(cancel);
    } else {
        // With a single button, Esc presses OK, so the caller gets true.
        mb.setEscapeButton(ok);
    }
    mb.setDefaultButton(ok);
    mb.exec();
    // The result is taken from clickedButton, since exec on custom buttons returns no standard
    // button value.
    return mb.clickedButton() == ok;
}

// The progress box stays hidden for its first 500 ms. It neither closes nor resets when done
// reaches maximum, so it stays until the QtProgress object is destroyed.
class QtProgress : public Progress {
public:
    QtProgress(QWidget* parent, const QString& title, const QString& text, int maximum)
        : box_(text, QStringLiteral("Abbrechen"), 0, maximum, parent)
    {
        box_.setObjectName(QStringLiteral("ProgressBox"));
        box_.setWindowTitle(title);
        // Blocks input to the parent window only, not to the whole application.
        box_.setWindowModality(Qt::WindowModal);
        box_.setMinimumDuration(500);
        box_.setAutoClose(false);
        box_.setAutoReset(false);
    }
    // Moves the bar to done and returns false once Abbrechen has been pressed, so the caller can
    // stop its loop.
    bool step(int done) override
    {
        box_.setValue(done);
        return !box_.wasCanceled();
    }

private:
    QProgressDialog box_;
};

class QtDialogs : public Dialogs {
    bool inputText(QWidget* parent, const QString& caption, const QString& label, QString& text) override
    {
        QInputDialog dlg(parent);
        dlg.setObjectName(QStringLiteral("InputDialog"));
        dlg.setWindowTitle(caption);
        dlg.setLabelText(label);
        dlg.setTextValue(text);
        // Wide enough for the caption and a long number.
        dlg.setMinimumWidth(340);
        dlg.setOkButtonText(QStringLiteral("OK"));
        dlg.setCancelButtonText(QStringLiteral("Abbrechen"));
        if (dlg.exec() != QDialog::Accepted) return false;
        text = dlg.textValue();
        return true;
    }
    // Returns the index of the chosen text in items, or -1 on cancel. With duplicate texts,
    // indexOf gives the first one.
    int choose(QWidget* parent, const QString& caption, const QString& label, const QStringList& items) override
    {
        QInputDialog dlg(parent);
        dlg.setObjectName(QStringLiteral("ChoiceDialog"));
        dlg.setWindowTitle(caption);
        dlg.setLabelText(label);
        dlg.setComboBoxItems(items);
        // Shows the items as a list rather than a combo box.
        dlg.setOption(QInputDialog::UseListViewForComboBoxItems);
        dlg.setOkButtonText(QStringLiteral("OK"));
        dlg.setCancelButtonText(QStringLiteral("Abbrechen"));
        if (dlg.exec() != QDialog::Accepted) return -1;
        return int(items.indexOf(dlg.textValue()));
    }

public:
    void error(QWidget* parent, const QString& text) override
    {
        box(parent, QMessageBox::Critical, errorCaption(), text, false);
    }
    bool confirm(QWidget* parent, const QString& text) override
    {
        return box(parent, QMessageBox::Question, confirmCaption(), text, true);
    }
    bool question(QWidget* parent, const QString& text) override
    {
        // Nein is both the default and the Esc button, so Enter and Esc both answer no. The
        // caption is errorCaption.
        QMessageBox mb(QMessageBox::Question, errorCaption(), text, QMessageBox::NoButton, parent);
        QPushButton* yes = mb.addButton(QStringLiteral("&Ja"), QMessageBox::YesRole);
        QPushButton* no = mb.addButton(QStringLiteral("&Nein"), QMessageBox::NoRole);
        mb.setDefaultButton(no);
        mb.setEscapeButton(no);
        mb.exec();
        return mb.clickedButton() == yes;
    }
    // Returns the index of the pressed button in buttons. The first one is the default and the
    // last answers Esc. Any answer not among the added buttons gives -1.
    int choice(QWidget* parent, const QString& text, const QStringList& buttons) override
    {
        QMessageBox mb(QMessageBox::Question, errorCaption(), text, QMessageBox::NoButton, parent);
        QList<QPushButton*> made;
        for (const QString& b : buttons) made << mb.addButton(b, QMessageBox::ActionRole);
        if (!made.isEmpty()) {
            mb.setDefaultButton(made.first());
            mb.setEscapeButton(made.last());
        }
        mb.exec();
        return int(made.indexOf(qobject_cast<QPushButton*>(mb.clickedButton())));
    }
    void warning(QWidget* parent, const QString& text) override
    {
        box(parent, QMessageBox::Warning, warningCaption(), text, false);
    }
    void information(QWidget* parent, const QString& text) override
    {
        box(parent, QMessageBox::Information, informationCaption(), text, false);
    }
    void message(QWidget* parent, const QString& text) override
    {
        box(parent, QMessageBox::NoIcon, errorCaption(), text, false);
    }
    // password and remember change only on OK. Without offerRemember, remember is set to false.
    bool password(QWidget* parent, const QString& text, QString& password, bool offerRemember, bool& remember) override
    {
        QDialog dlg(parent);
        dlg.setObjectName(QStringLiteral("PasswordDialog"));
        dlg.setWindowTitle(QStringLiteral("Passwort"));
        auto* layout = new QVBoxLayout(&dlg);
        auto* label = new QLabel(text, &dlg);
        label->setWordWrap(true);
        layout->addWidget(label);
        auto* edit = new QLineEdit(&dlg);
        edit->setObjectName(QStringLiteral("PasswordEdit"));
        edit->setEchoMode(QLineEdit::Password);
        layout->addWidget(edit);
        QCheckBox* keep = nullptr;
        if (offerRemember) {
            keep = new QCheckBox(QStringLiteral("Passwort &merken"), &dlg);
            keep->setObjectName(QStringLiteral("PasswordRemember"));
            keep->setChecked(remember);
            layout->addWidget(keep);
        }
        auto* buttons = new QDialogButtonBox(&dlg);
        buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
        buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
        // The two custom buttons close the dialog through their roles: AcceptRole accepts,
        // RejectRole rejects.
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
        layout->addWidget(buttons);
        if (dlg.exec() != QDialog::Accepted) return false;
        password = edit->text();
        remember = keep && keep->isChecked();
        return true;
    }

    bool open(QWidget* parent, OpenRequest& r) override
    {
        // Uses Qt's own file dialog, and ExistingFiles allows several files that must exist. The
        // result is false when nothing was selected.
        QFileDialog dlg(parent, r.title, r.directory);
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setFileMode(QFileDialog::ExistingFiles);
        if (!r.filters.isEmpty()) dlg.setNameFilters(r.filters);
        if (dlg.exec() != QDialog::Accepted) return false;
        r.fileNames = dlg.selectedFiles();
        return !r.fileNames.isEmpty();
    }
    // Only runs the dialog; parent is not used.
    bool run(QWidget*, QDialog& dialog) override { return dialog.exec() == QDialog::Accepted; }

    bool save(QWidget* parent, SaveRequest& r) override
    {
        QFileDialog dlg(parent, r.title, r.directory);
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        // Overwrite confirmation is off exactly when the request does not ask for it.
        dlg.setOption(QFileDialog::DontConfirmOverwrite, !r.confirmOverwrite);
        if (!r.filters.isEmpty()) {
            dlg.setNameFilters(r.filters);
            // filterIndex counts from 1 and is clamped into range: 0 selects the first filter, and
            // 7 with three filters selects the third.
            int i = qBound(1, r.filterIndex, int(r.filters.size()));
            dlg.selectNameFilter(r.filters.at(i - 1));
        }
        if (!r.defaultSuffix.isEmpty()) dlg.setDefaultSuffix(r.defaultSuffix);
        if (!r.fileName.isEmpty()) dlg.selectFile(r.fileName);
        // On each filter the user picks, filterIndex is updated and typeChange may rewrite
        // defaultSuffix, which the dialog takes at once. r is captured by reference, which holds
        // because dlg lives only within this call.
        if (r.typeChange) {
            QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg, &r](const QString& filter) {
                const int chosen = int(r.filters.indexOf(filter));
                if (chosen < 0) return;
                r.filterIndex = chosen + 1;
                r.typeChange(r);
                dlg.setDefaultSuffix(r.defaultSuffix);
            });
        }
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
        r.fileName = dlg.selectedFiles().constFirst();
        // The filter shown at acceptance wins; a filter not in the list leaves filterIndex as it
        // was before.
        int chosen = int(r.filters.indexOf(dlg.selectedNameFilter()));
        if (chosen >= 0) r.filterIndex = chosen + 1;
        return true;
    }

    bool print(QWidget* parent, QPrinter& printer) override
    {
        QPrintDialog dlg(&printer, parent);
        return dlg.exec() == QDialog::Accepted;
    }

    // Only a page range or all pages can be chosen, within minPage to maxPage, preset to the whole
    // span. On return, preview is true only if the preview button closed the dialog.
    bool printPages(QWidget* parent, QPrinter& printer, PrintRequest& r) override
    {
        QPrintDialog dlg(&printer, parent);
        dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
        dlg.setOption(QAbstractPrintDialog::PrintSelection, false);
        dlg.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
        dlg.setMinMax(r.minPage, r.maxPage);
        dlg.setFromTo(r.minPage, r.maxPage);
        dlg.setPrintRange(QAbstractPrintDialog::AllPages);
        r.preview = false;
        if (r.offerPreview) {
            // Qt's own dialog has a button box; the preview button confirms
            // the dialog, so that the chosen settings reach the printer.
            if (auto* box = dlg.findChild<QDialogButtonBox*>()) {
                QPushButton* b = box->addButton(QStringLiteral("&Vorschau ..."), QDialogButtonBox::ActionRole);
                b->setObjectName(QStringLiteral("PreviewButton"));
                QObject::connect(b, &QPushButton::clicked, &dlg, [&dlg, &r] {
                    r.preview = true;
                    dlg.accept();
                });
            }
        }
        return dlg.exec() == QDialog::Accepted;
    }

    void preview(QWidget* parent, QPrinter& printer, const std::function<bool(QPrinter*)>& paint) override
    {
        QPrintPreviewDialog dlg(&printer, parent);
        // paint is called whenever the preview needs its pages, with the printer the preview draws
        // on; paint is captured by reference, valid while exec runs.
        QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [&paint, &dlg](QPrinter* p) {
            // Ended by the user: no half preview stays on the screen.
            if (!paint(p)) QTimer::singleShot(0, &dlg, &QDialog::reject);
        });
        dlg.resize(900, 700);
        dlg.exec();
    }

    std::unique_ptr<Progress> progress(QWidget* parent, const QString& title, const QString& text, int maximum) override
    {
        // The progress box is parented to the active modal dialog when there is one, otherwise to
        // parent.
        QWidget* over = QApplication::activeModalWidget();
        return std::make_unique<QtProgress>(over ? over : parent, title, text, maximum);
    }

    bool font(QWidget* parent, QFont& font, bool effects) override
    {
        // The colour passed in is not read back; effects allows only font styles in the dialog.
        FontDialog dlg(font, QColor(Qt::black), parent,
                       effects ? FontDialog::Effects::StylesOnly : FontDialog::Effects::None);
        if (dlg.exec() != QDialog::Accepted) return false;
        font = dlg.selectedFont();
        return true;
    }

    bool fontWithColour(QWidget* parent, QFont& font, QColor& colour) override
    {
        FontDialog dlg(font, colour, parent);
        if (dlg.exec() != QDialog::Accepted) return false;
        font = dlg.selectedFont();
        colour = dlg.selectedColour();
        return true;
    }
};

// A function-local static, built on first use and shared by every later call.
QtDialogs& qtDialogs()
{
    static QtDialogs d;
    return d;
}

// The dialogs set by setDialogs; while it is null, dialogs() returns the Qt implementation.
Dialogs* installed = nullptr;

} // namespace

// Falls back to the application name when no display name is set. It is also the caption of
// question, choice and message boxes.
QString errorCaption()
{
    QString title = QApplication::applicationDisplayName();
    return title.isEmpty() ? QApplication::applicationName() : title;
}

Dialogs& dialogs() { return installed ? *installed : qtDialogs(); }

// Stores the pointer without taking ownership, so d must outlive its use; nullptr returns to the
// Qt dialogs.
void setDialogs(Dialogs* d) { installed = d; }

} // namespace widgets
