/*
 * Lists the backups that backup::list finds in the data folder, one tree row per backup in the
 * order returned, and restores the chosen one. Row i of the tree always stands for backups_[i],
 * because reload builds both together. Wiederherstellen, or a double click on a row, asks for
 * confirmation, hands the backup's name to the restore callback and closes with accept. A failing
 * restore reloads the list and passes the exception on to widgets::guarded.
 */
#include "app/Sicherungen.h"

#include "widgets/dialogs.h"
#include "widgets/guard.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TSicherungen::TSicherungen(std::string dataFolder, std::function<void(const std::string&)> restore, QWidget* parent)
    : QDialog(parent), folder_(std::move(dataFolder)), restore_(std::move(restore))
{
    setObjectName(QStringLiteral("Sicherungen"));
    setWindowTitle(QStringLiteral("Sicherung wiederherstellen"));
    auto* column = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Sicherungen der Adresstabelle, die neueste zuerst:"), this);
    label->setObjectName(QStringLiteral("Label1"));
    column->addWidget(label);
    ListeSicherungen = new QTreeWidget(this);
    ListeSicherungen->setObjectName(QStringLiteral("ListeSicherungen"));
    ListeSicherungen->setRootIsDecorated(false);
    ListeSicherungen->setHeaderLabels({QStringLiteral("Datum"), QStringLiteral("Adressen"), QStringLiteral("Anlass")});
    ListeSicherungen->header()->resizeSection(0, 160);
    ListeSicherungen->header()->resizeSection(1, 80);
    column->addWidget(ListeSicherungen, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Wiederherstellen = new QPushButton(QStringLiteral("&Wiederherstellen"), this);
    Wiederherstellen->setObjectName(QStringLiteral("Wiederherstellen"));
    Abbrechen = new QPushButton(QStringLiteral("Abbrechen"), this);
    Abbrechen->setObjectName(QStringLiteral("Abbrechen"));
    buttons->addWidget(Wiederherstellen);
    buttons->addWidget(Abbrechen);
    column->addLayout(buttons);
    Wiederherstellen->setDefault(true);
    connect(Wiederherstellen, &QPushButton::clicked, this,
            [this] { widgets::guarded(this, [this] { WiederherstellenClick(); }); });
    connect(ListeSicherungen, &QTreeWidget::itemDoubleClicked, this,
            [this] { widgets::guarded(this, [this] { WiederherstellenClick(); }); });
    connect(Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    // The button follows the current item, so it is off while the tree is empty or has no current
    // row.
    connect(ListeSicherungen, &QTreeWidget::currentItemChanged, this,
            [this] { Wiederherstellen->setEnabled(ListeSicherungen->currentItem() != nullptr); });
    resize(520, 320);
    // Called last, once the tree and the button exist.
    reload();
}

void TSicherungen::reload()
{
    backups_ = backup::list(folder_);
    ListeSicherungen->clear();
    for (const backup::Info& b : backups_) {
        auto* item = new QTreeWidgetItem(ListeSicherungen);
        item->setText(0, QString::fromStdString(b.date));
        item->setText(1, QString::number(b.addresses));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(2, QString::fromStdString(b.reason));
    }
    // The first row becomes current, so the default button works at once.
    if (ListeSicherungen->topLevelItemCount() > 0) ListeSicherungen->setCurrentItem(ListeSicherungen->topLevelItem(0));
    // With no backups the button stays disabled.
    Wiederherstellen->setEnabled(!backups_.empty());
}

void TSicherungen::WiederherstellenClick()
{
    // With no current item, indexOfTopLevelItem gives -1 and nothing happens.
    const int row = ListeSicherungen->indexOfTopLevelItem(ListeSicherungen->currentItem());
    if (row < 0) return;
    const backup::Info& b = backups_[size_t(row)];
    if (!widgets::askConfirm(this, QStringLiteral("Die Adresstabelle wird durch die Sicherung vom %1 mit %2 Adressen "
                                                  "ersetzt. Die jetzige Tabelle wird vorher selbst gesichert.")
                                       .arg(QString::fromStdString(b.date))
                                       .arg(b.addresses)))
        return;
    // The name is copied out of backups_, so the callback gets a string of its own rather than a
    // reference into the list that reload replaces.
    const std::string name = b.name;
    try {
        restore_(name);
    } catch (...) {
        // The restore may already have backed up the present table, as the question says, so the
        // list is read again before the exception goes on.
        reload();
        throw;
    }
    // Accepts only after the callback has returned without throwing.
    accept();
}
