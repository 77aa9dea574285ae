#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// What the emulator knows about one portal table: its folder and name as the
// client writes them, the SQLite table behind it and its columns. Names are
// matched without regard to case.
enum class ColumnType { Int, Real, Text, Bool, Date };

struct ColumnDef {
    QString name; // lower case, as stored
    ColumnType type = ColumnType::Text;
    bool secret = false; // never answered, never in a condition
    bool key = false;    // the record id
};

struct TableDef {
    QString folder;             // "_vti_product" or "_vti_login"
    QString name;               // as the client names it, upper case
    QString sqlTable;           // table in the store
    QList<ColumnDef> columns;   // id first
    bool saveable = false;      // "_vti_add.asp" may insert and update
    bool deletable = false;     // "_vti_delete.asp" may delete
    QStringList longTexts;      // columns a text post may write
    QList<QStringList> indexes; // columns of each index
    int maxId = 32767;          // highest id a page may assign
    // The columns that name the firm a record belongs to: a write page
    // touches a record only for the firm of the caller's session, and a new
    // record gets that firm there whatever the request says.
    QStringList owners;

    const ColumnDef *column(QStringView columnName) const;
};

namespace PortalTables {
// Every table the emulator serves (one entry per folder and name).
const QList<TableDef> &all();
// The table a page of that folder means by the name, or nullptr.
const TableDef *find(QStringView folder, QStringView name);
// Distinct store tables (two folders may share one).
QList<const TableDef *> storeTables();
} // namespace PortalTables
