#pragma once
#include <QString>

namespace LocalDb {
class DbConnection;

// Where the database file is looked for, in this order: the program's folder, the path kept
// in the setting "dbAddress" (the last search's choice), then the search dialog.
namespace DatabaseSearch {
// Opens `connection` on the file `fileName` ("DATA.MDB"). A file that is there but unusable
// shows its error and the search goes on; any other failure shows "number: description"
// and leaves the connection closed. Throws DbError(Cancelled) when the dialog is cancelled.
void open(DbConnection &connection, const QString &fileName);

// Asks for the file: returns "dbAddress" when it is set, otherwise shows the dialog (title
// "请查找" + fileName) until the chosen path ends with fileName, shows the chosen path and
// keeps it in "dbAddress". Throws DbError(Cancelled) when the dialog is cancelled.
QString findDatabase(const QString &fileName);
} // namespace DatabaseSearch

} // namespace LocalDb
