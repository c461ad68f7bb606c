// The Qt implementation of the dialog seam: real message boxes and the
// common save, print and font dialogs. Button texts are set here, so the
// boxes speak German whatever translation is loaded.
#include "widgets/dialogs.h"
#include "widgets/fontdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QMessageBox>
#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>

namespace widgets {

namespace {

// A box with one "OK" button, or "OK" and "Abbrechen"; true for OK.
bool box(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text,
         bool withCancel) {
    QMessageBox mb(icon, caption, text, QMessageBox::NoButton, parent);
    QPushButton* ok = mb.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    QPushButton* cancel = nullptr;
    if (withCancel) {
        cancel = mb.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
        mb.setEscapeButton(cancel);
    } else {
        mb.setEscapeButton(ok);
    }
    mb.setDefaultButton(ok);
    mb.exec();
    return mb.clickedButton() == ok;
}

class QtDialogs : public Dialogs {
public:
    void error(QWidget* parent, const QString& text) override {
        box(parent, QMessageBox::Critical, errorCaption(), text, false);
    }
    bool confirm(QWidget* parent, const QString& text) override {
        return box(parent, QMessageBox::Question, confirmCaption(), text, true);
    }
    bool question(QWidget* parent, const QString& text) override {
        QMessageBox mb(QMessageBox::Question, errorCaption(), text, QMessageBox::NoButton, parent);
        QPushButton* yes = mb.addButton(QStringLiteral("&Ja"), QMessageBox::YesRole);
        QPushButton* no = mb.addButton(QStringLiteral("&Nein"), QMessageBox::NoRole);
        mb.setDefaultButton(no);
        mb.setEscapeButton(no);
        mb.exec();
        return mb.clickedButton() == yes;
    }
    void warning(QWidget* parent, const QString& text) override {
        box(parent, QMessageBox::Warning, warningCaption(), text, false);
    }
    void information(QWidget* parent, const QString& text) override {
        box(parent, QMessageBox::Information, informationCaption(), text, false);
    }
    void message(QWidget* parent, const QString& text) override {
        box(parent, QMessageBox::NoIcon, errorCaption(), text, false);
    }
    int choose(QWidget* parent, const QString& text, const QStringList& buttons) override {
        QMessageBox mb(QMessageBox::Question, errorCaption(), text, QMessageBox::NoButton, parent);
        QList<QPushButton*> pushed;
        for (const QString& b : buttons)
            pushed << mb.addButton(b, QMessageBox::ActionRole);
        mb.exec();
        return int(pushed.indexOf(qobject_cast<QPushButton*>(mb.clickedButton())));
    }
    bool password(QWidget* parent, const QString& text, QString& password, bool offerRemember,
                  bool& remember) override {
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
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
        layout->addWidget(buttons);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        password = edit->text();
        remember = keep && keep->isChecked();
        return true;
    }

    bool save(QWidget* parent, SaveRequest& r) override {
        QFileDialog dlg(parent, r.title, r.directory);
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        dlg.setOption(QFileDialog::DontConfirmOverwrite, !r.confirmOverwrite);
        if (!r.filters.isEmpty()) {
            dlg.setNameFilters(r.filters);
            int i = qBound(1, r.filterIndex, int(r.filters.size()));
            dlg.selectNameFilter(r.filters.at(i - 1));
        }
        if (!r.defaultSuffix.isEmpty()) dlg.setDefaultSuffix(r.defaultSuffix);
        if (!r.fileName.isEmpty()) dlg.selectFile(r.fileName);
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
        int chosen = int(r.filters.indexOf(dlg.selectedNameFilter()));
        if (chosen >= 0) r.filterIndex = chosen + 1;
        return true;
    }

    bool print(QWidget* parent, QPrinter& printer) override {
        QPrintDialog dlg(&printer, parent);
        return dlg.exec() == QDialog::Accepted;
    }

    bool printPages(QWidget* parent, QPrinter& printer, PrintRequest& r) override {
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
                QPushButton* b = box->addButton(QStringLiteral("&Vorschau ..."),
                                                QDialogButtonBox::ActionRole);
                b->setObjectName(QStringLiteral("PreviewButton"));
                QObject::connect(b, &QPushButton::clicked, &dlg, [&dlg, &r] {
                    r.preview = true;
                    dlg.accept();
                });
            }
        }
        return dlg.exec() == QDialog::Accepted;
    }

    void preview(QWidget* parent, QPrinter& printer,
                 const std::function<void(QPrinter*)>& paint) override {
        QPrintPreviewDialog dlg(&printer, parent);
        QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg,
                         [&paint](QPrinter* p) { paint(p); });
        dlg.resize(900, 700);
        dlg.exec();
    }

    bool font(QWidget* parent, QFont& font, bool effects) override {
        QFontDialog dlg(font, parent);
        dlg.setOption(QFontDialog::DontUseNativeDialog);
        if (!effects) {
            // Qt's dialog keeps its effects in a group box of check boxes.
            for (QGroupBox* group : dlg.findChildren<QGroupBox*>())
                if (!group->findChildren<QCheckBox*>().isEmpty()) group->hide();
        }
        if (dlg.exec() != QDialog::Accepted) return false;
        QFont chosen = dlg.selectedFont();
        if (!effects) {
            chosen.setUnderline(font.underline());
            chosen.setStrikeOut(font.strikeOut());
        }
        font = chosen;
        return true;
    }

    bool fontWithColour(QWidget* parent, QFont& font, QColor& colour) override {
        FontDialog dlg(font, colour, parent);
        if (dlg.exec() != QDialog::Accepted) return false;
        font = dlg.selectedFont();
        colour = dlg.selectedColour();
        return true;
    }
};

QtDialogs& qtDialogs() {
    static QtDialogs d;
    return d;
}

Dialogs* installed = nullptr;

} // namespace

QString errorCaption() {
    QString title = QApplication::applicationDisplayName();
    return title.isEmpty() ? QApplication::applicationName() : title;
}

Dialogs& dialogs() {
    return installed ? *installed : qtDialogs();
}

void setDialogs(Dialogs* d) {
    installed = d;
}

} // namespace widgets
