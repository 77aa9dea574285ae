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
    // Read, compared or ordered by only with a member's session (where a
    // member can be reached).
    bool memberOnly = false;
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
    qint64 maxId = 2147483647;  // highest id a page may assign (ids are 32-bit)
    // The columns that name the firm a record belongs to. A write page
    // touches a record only when one of them holds the firm of the caller's
    // session; with one column, a new record gets the session's firm there
    // whatever the request says. Every table a page may write declares them
    // ("qiye_id" for a firm's records, "id" for the member record itself).
    QStringList owners;
    // Text columns searched with "like '%...%'": an FTS5 trigram index, kept
    // in step by triggers, finds the candidate records of such a term.
    QStringList substringIndexed;
    // Records without a firm column of their own (order lines) belong to
    // the firms that own their parent record: the parent table's name and
    // the column here that holds the parent's id.
    QString parentTable;
    QString parentColumn;
    // Private records (messages, orders): only a member's session reads
    // them, and only the rows whose party columns name its firm; a table
    // owned through its parent reads through the parent's parties.
    bool privateRows = false;
    QStringList parties;
    // A read-only view over other tables: the SELECT that defines it (its
    // columns as declared). Views are created after every table.
    QString viewSql;

    // The FTS5 table behind substringIndexed.
    QString substringIndexTable() const { return sqlTable + QStringLiteral("_fts"); }

    const ColumnDef *column(QStringView columnName) const;
    bool writable() const { return saveable || deletable || !longTexts.isEmpty(); }
};

namespace PortalTables {
// Every table the emulator serves (one entry per folder and name).
const QList<TableDef> &all();
// The table a page of that folder means by the name, or nullptr.
const TableDef *find(QStringView folder, QStringView name);
// Distinct store tables (two folders may share one).
QList<const TableDef *> storeTables();
} // namespace PortalTables
