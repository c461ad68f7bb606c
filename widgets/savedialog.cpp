/*
 * Copies the component's properties into a SaveRequest and runs it through the installed dialogs.
 * The chosen name and type are copied back only when the user confirms.
 */
#include "widgets/savedialog.h"

#include "widgets/dialogs.h"

namespace widgets {

SaveDialog::SaveDialog(QObject* parent) : QObject(parent) {}

bool SaveDialog::execute(QWidget* parent)
{
    SaveRequest r;
    r.title = title;
    r.filters = filters;
    r.filterIndex = filterIndex;
    r.defaultSuffix = defaultExt;
    r.directory = initialDir;
    r.fileName = fileName;
    r.confirmOverwrite = overwritePrompt;
    // defaultExt is read again after onTypeChange, so the owner can set the extension that suits
    // the new type.
    r.typeChange = [this](SaveRequest& req) {
        filterIndex = req.filterIndex;
        if (onTypeChange) onTypeChange();
        req.defaultSuffix = defaultExt;
    };
    if (!dialogs().save(parent, r)) return false;
    fileName = r.fileName;
    filterIndex = r.filterIndex;
    return true;
}

} // namespace widgets
