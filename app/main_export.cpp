// The export: the save dialog with its file types, the text, vCard and CSV
// exports the program writes itself and the table exports through the
// engine's copy.
#include "app/adr_keys.h"
#include "app/environment.h"
#include "app/main.h"
#include "app/moment.h"
#include "exchange/export.h"

#include "settings/inifile.h"
#include "table/error.h"
#include "widgets/codec.h"
#include "widgets/dbgrid.h"
#include "widgets/savedialog.h"

#include <QFile>
#include <QHeaderView>

void TForm1::buildSaveDialog()
{
    SaveDialog1 = new widgets::SaveDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->title = QStringLiteral("Daten exportieren");
    SaveDialog1->filters = exporting::filterList();
    SaveDialog1->filterIndex = 1;
    SaveDialog1->defaultExt = QStringLiteral("txt");
    SaveDialog1->overwritePrompt = true;
    SaveDialog1->onTypeChange = [this] { run(&TForm1::SaveDialog1TypeChange); };
}

void TForm1::SaveDialog1TypeChange()
{
    SaveDialog1->defaultExt = QString::fromLatin1(exporting::typeOf(SaveDialog1->filterIndex).extension);
}

namespace {

// The table's field numbers of the grid's columns, by their place on the
// screen: a hidden column (width 0) stays in its place, a moved one is
// exported where it now stands.
std::vector<int> exportFields(const table::Table& t, const widgets::DBGrid& grid)
{
    const QHeaderView* header = grid.horizontalHeader();
    const auto& columns = grid.tableModel()->columns();
    std::vector<int> fields;
    for (int place = 0; place < header->count(); ++place) {
        const QString& name = columns[header->logicalIndex(place)].field;
        fields.push_back(t.fieldIndex(name.toStdString()));
    }
    return fields;
}

} // namespace

void TForm1::Export1Click()
{
    if (!SaveDialog1->execute(this)) return;
    const QString fileName = SaveDialog1->fileName;
    const exporting::ExportType& type = exporting::typeOf(SaveDialog1->filterIndex);
    const std::string path = QFile::encodeName(fileName).toStdString();

    // Every failure below ends here: the panel is hidden before the error
    // box shows, and the dialog keeps its name and type.
    TForm2::Scope wait(Form2);
    auto progress = [&wait](long done, long total) { wait.progress(done, total); };

    // Before any data, also when the export fails later.
    app::settingsFile().write(adrkeys::kExportFolder, widgets::toCp1252(exporting::directoryPart(fileName)));

    if (!Table1.isOpen())
        throw table::TableError(table::TableError::Kind::Invalid,
                                "Die Adresstabelle ist nicht geöffnet; es wurde nichts exportiert.");
    if (type.text) {
        // A text written over the table's own files would destroy them (the
        // engine refuses such a target for the table exports itself).
        if (exporting::isOwnFile(Table1, path)) throw exporting::ExportError(exporting::ownFileMessage(path));
        // The first move stores an address being edited.
        Table1.first();
        const auto target = exporting::ExportTarget::file(path);
        switch (type.format) {
        case exporting::ExportFormat::VCard:
            exporting::writeVCardExport(Table1, exchange::VCardVersion::V30, target, progress);
            break;
        case exporting::ExportFormat::Csv: exporting::writeCsvExport(Table1, target, progress); break;
        default: exporting::writeTextExport(Table1, exportFields(Table1, *DBGrid1), type.separator, path, progress);
        }
        Table1.first();
    } else {
        Table2.tableType = type.kind;
        Table2.tableName = path;
        table::copyTable(Table1, Table2.tableType, Table2.tableName, progress);
    }

    // The next export starts with an empty name and the first type.
    SaveDialog1->fileName.clear();
    SaveDialog1->filterIndex = 1;
    SaveDialog1->defaultExt = QStringLiteral("txt");
}
