#pragma once
#include "localdb/dberror.h"
#include "localdb/recordset.h"
#include "localdb/shapedrecordset.h"

#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>

namespace LocalDb {
class DbConnection;

// Process-wide connections, shared by every GetData object alive at the same time.
std::shared_ptr<DbConnection> DbConn();      // plain queries and edits
std::shared_ptr<DbConnection> DbShapeConn(); // shaped commands of the reports
int DbRefCount();                            // live GetData objects
// Why the connections made by the last first GetData object are not open: the file could
// not be opened, or the search was cancelled; nothing when they opened.
std::optional<DbError> DbOpenError();
} // namespace LocalDb

// The only road to the local database "DATA.MDB". Creating the first object (while no other
// one lives) opens both connections, searching for the file when it is not in the program's
// folder. Each record-set operation runs its query (with positional parameters "?" for every
// value that comes from outside), keeps the record set until the next call of the same
// operation and returns it; the caller reads and edits rows through it and may keep it
// longer. The operation's name does not restrict the query. Failures raise LocalDb::DbError.
class GetData {
public:
    GetData();
    ~GetData();
    GetData(const GetData &) = delete;
    GetData &operator=(const GetData &) = delete;

    // Runs a statement inside a transaction of its own.
    void DBExec(const QString &sql, const QVariantList &params = {});

    // Shaped commands, on the shaping connection.
    LocalDb::ShapedRecordSetPtr GetCmdXimu(const LocalDb::ShapeCommand &command);
    LocalDb::ShapedRecordSetPtr GetCmdGohu(const LocalDb::ShapeCommand &command);
    LocalDb::ShapedRecordSetPtr GetCmdGoku(const LocalDb::ShapeCommand &command);

    // Record sets on the plain connection.
    LocalDb::RecordSetPtr GetXIMU(const QString &sql, const QVariantList &params = {});
    LocalDb::RecordSetPtr GetFUWU(const QString &sql, const QVariantList &params = {});
    LocalDb::RecordSetPtr GetXIXI(const QString &sql, const QVariantList &params = {});
    LocalDb::RecordSetPtr GetGOHU(const QString &sql, const QVariantList &params = {});
    LocalDb::RecordSetPtr GetGOKU(const QString &sql, const QVariantList &params = {});
    LocalDb::RecordSetPtr GetQYXX(const QString &sql, const QVariantList &params = {});
    LocalDb::RecordSetPtr GetCYXX(const QString &sql, const QVariantList &params = {});
    LocalDb::RecordSetPtr GetYHXX(const QString &sql, const QVariantList &params = {});
    LocalDb::RecordSetPtr GetDBGROUP(const QString &sql, const QVariantList &params = {});
    LocalDb::RecordSetPtr GetDBUSER(const QString &sql, const QVariantList &params = {});

    // The file search (see LocalDb::DatabaseSearch::findDatabase).
    static QString FindDatabase(const QString &fileName);

    // The object as a data source: "User" is the record set opened last by GetDBUSER.
    LocalDb::RecordSetPtr dataMember(const QString &name) const;

    // The plain connection of this object (transactions).
    std::shared_ptr<LocalDb::DbConnection> connection() const { return conn_; }

private:
    std::shared_ptr<LocalDb::DbConnection> conn_;
    std::shared_ptr<LocalDb::DbConnection> shapeConn_;
    LocalDb::ShapedRecordSetPtr cmdXimu_, cmdGohu_, cmdGoku_;
    LocalDb::RecordSetPtr ximu_, fuwu_, xixi_, gohu_, goku_, qyxx_, cyxx_, yhxx_, dbGroup_, dbUser_;

    LocalDb::RecordSetPtr openInto(LocalDb::RecordSetPtr &member, const QString &sql,
                                   const QVariantList &params);
    LocalDb::ShapedRecordSetPtr openShapeInto(LocalDb::ShapedRecordSetPtr &member,
                                              const LocalDb::ShapeCommand &command);
};

namespace LocalDb {
// A transaction on an object's plain connection: rolled back unless commit() was called.
// Transactions nest. After a rollback, record sets opened before it may hold rows that were
// not stored: open them again.
class Transaction {
public:
    explicit Transaction(GetData &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();
    void rollback();

private:
    std::shared_ptr<DbConnection> conn_;
    bool active_ = false;
};
} // namespace LocalDb
