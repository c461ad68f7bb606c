// In-grid editing for a DBGrid, as the platform's data-aware grid offers it:
// F2, Enter, a double click or a typed character opens an editor on the
// current cell; Enter takes its text into the record (the table goes into
// edit state), Esc leaves the cell unchanged. Moving to another row stores
// the record, Esc outside the editor drops its changes. Insert adds a new
// record, Down past the last row appends one, Up from it untouched drops it
// again, Ctrl+Del deletes the current one after a confirmation.
//
// The grid keeps its own behaviour otherwise; windows that want none of
// this (the address book's grid) simply do not call it.
#pragma once

namespace widgets {

class DBGrid;
class DataSource;

// Turns editing on for a grid bound to `source` (the grid owns what is made).
void enableInGridEditing(DBGrid* grid, DataSource* source);

} // namespace widgets
