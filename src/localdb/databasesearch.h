#pragma once
#include "localdb/dberror.h"

#include <QString>

#include <functional>
#include <optional>

namespace LocalDb {
class DbConnection;

// Where the database file is looked for, in this order: the program's folder, the path kept
// in the setting "dbAddress" (the last search's choice), then the search dialog.
namespace DatabaseSearch {
// What the search shows and asks, installed by the program at start-up. The data layer shows
// nothing itself: without a view every message is dropped and the dialog counts as cancelled.
struct View {
    // An OK-only message box with the application title.
    std::function<void(const QString &text)> say;
    // The file dialog: the chosen path, empty when cancelled.
    std::function<QString(const QString &title, const QString &folder, const QString &fileName,
                          const QString &filter)>
        chooseFile;
    // The database could not be opened when the connections were made (a critical box).
    std::function<void(const QString &text, const QString &title)> openFailed;
};
void setView(View view);
const View &view();

// Opens `connection` on the file `fileName` ("DATA.MDB"). A file that is there but unusable
// shows its error and the search goes on; any other failure shows "number: description",
// leaves the connection closed and is returned. Throws DbError(Cancelled) when the dialog is
// cancelled.
std::optional<DbError> open(DbConnection &connection, const QString &fileName);

// Asks for the file: returns "dbAddress" when it is set, otherwise shows the dialog (title
// "请查找" + fileName) until the chosen path ends with fileName, shows the chosen path and
// keeps it in "dbAddress". Throws DbError(Cancelled) when the dialog is cancelled.
QString findDatabase(const QString &fileName);
} // namespace DatabaseSearch

} // namespace LocalDb
