#include "localdb/getdata.h"

#include "localdb/databasesearch.h"
#include "localdb/dbconnection.h"
#include "localdb/programend.h"

#include <QCoreApplication>

namespace LocalDb {
namespace {
struct Connections {
    std::shared_ptr<DbConnection> plain;
    std::shared_ptr<DbConnection> shape;
    int refCount = 0;
    bool everOpened = false;          // a connection opened at least once in this process
    std::optional<DbError> openError; // why the connections made last are closed
};
// Never destroyed by the exit handlers: Qt's list of connections may be gone by then. The
// connections are released with the application object instead.
Connections &connections() {
    static Connections *c = new Connections;
    return *c;
}
void releaseConnections() {
    connections().plain.reset();
    connections().shape.reset();
}
const QString kFileName = QStringLiteral("DATA.MDB");
} // namespace

std::shared_ptr<DbConnection> DbConn() {
    return connections().plain;
}
std::shared_ptr<DbConnection> DbShapeConn() {
    return connections().shape;
}
int DbRefCount() {
    return connections().refCount;
}
std::optional<DbError> DbOpenError() {
    return connections().openError;
}
} // namespace LocalDb

using namespace LocalDb;

GetData::GetData() {
    Connections &c = connections();
    if (c.refCount == 0) {
        static const bool cleanupRegistered = (qAddPostRoutine(releaseConnections), true);
        Q_UNUSED(cleanupRegistered);
        // New connections replace those of earlier objects; record sets that still use the
        // old ones keep them alive.
        c.plain = std::make_shared<DbConnection>(QStringLiteral("DbConn"));
        c.shape = std::make_shared<DbConnection>(QStringLiteral("DbShapeConn"));
        c.openError.reset();
        try {
            c.openError = DatabaseSearch::open(*c.plain, kFileName);
            // The shaping connection opens the file the plain one found: one search, and
            // both connections always see the same file.
            if (c.plain->isOpen() &&
                c.shape->open(c.plain->path()) != DbConnection::OpenStatus::Open)
                c.openError = DatabaseSearch::open(*c.shape, kFileName);
        } catch (const DbError &e) {
            c.openError = e;
            const auto &shown = DatabaseSearch::view().openFailed;
            if (shown)
                shown(e.description() + QStringLiteral(" - ") + QString::number(e.number()),
                      QStringLiteral("服务器启动错误"));
            // Without any database the program cannot start; once it ran, only the action
            // that needed the database fails (other windows may hold unsaved work).
            if (!c.everOpened) ProgramEnd::end(1);
        }
        if (c.plain->isOpen()) c.everOpened = true;
    }
    ++c.refCount;
    conn_ = c.plain;
    shapeConn_ = c.shape;
}

GetData::~GetData() {
    --connections().refCount;
}

void GetData::DBExec(const QString &sql, const QVariantList &params) {
    Transaction tx(*this);
    conn_->run(sql, params).finish();
    tx.commit();
}

RecordSetPtr GetData::openInto(RecordSetPtr &member, const QString &sql,
                               const QVariantList &params) {
    member.reset();
    member = RecordSet::open(conn_, sql, params);
    return member;
}

ShapedRecordSetPtr GetData::openShapeInto(ShapedRecordSetPtr &member, const ShapeCommand &command) {
    member.reset();
    member = ShapedRecordSet::open(shapeConn_, command);
    return member;
}

ShapedRecordSetPtr GetData::GetCmdXimu(const ShapeCommand &c) {
    return openShapeInto(cmdXimu_, c);
}
ShapedRecordSetPtr GetData::GetCmdGohu(const ShapeCommand &c) {
    return openShapeInto(cmdGohu_, c);
}
ShapedRecordSetPtr GetData::GetCmdGoku(const ShapeCommand &c) {
    return openShapeInto(cmdGoku_, c);
}

RecordSetPtr GetData::GetXIMU(const QString &s, const QVariantList &p) {
    return openInto(ximu_, s, p);
}
RecordSetPtr GetData::GetFUWU(const QString &s, const QVariantList &p) {
    return openInto(fuwu_, s, p);
}
RecordSetPtr GetData::GetXIXI(const QString &s, const QVariantList &p) {
    return openInto(xixi_, s, p);
}
RecordSetPtr GetData::GetGOHU(const QString &s, const QVariantList &p) {
    return openInto(gohu_, s, p);
}
RecordSetPtr GetData::GetGOKU(const QString &s, const QVariantList &p) {
    return openInto(goku_, s, p);
}
RecordSetPtr GetData::GetQYXX(const QString &s, const QVariantList &p) {
    return openInto(qyxx_, s, p);
}
RecordSetPtr GetData::GetCYXX(const QString &s, const QVariantList &p) {
    return openInto(cyxx_, s, p);
}
RecordSetPtr GetData::GetYHXX(const QString &s, const QVariantList &p) {
    return openInto(yhxx_, s, p);
}
RecordSetPtr GetData::GetDBGROUP(const QString &s, const QVariantList &p) {
    return openInto(dbGroup_, s, p);
}
RecordSetPtr GetData::GetDBUSER(const QString &s, const QVariantList &p) {
    return openInto(dbUser_, s, p);
}

QString GetData::FindDatabase(const QString &fileName) {
    return DatabaseSearch::findDatabase(fileName);
}

RecordSetPtr GetData::dataMember(const QString &name) const {
    if (name.compare(QLatin1String("User"), Qt::CaseInsensitive) == 0) return dbUser_;
    return nullptr;
}

namespace LocalDb {
Transaction::Transaction(GetData &db) : conn_(db.connection()) {
    conn_->begin();
    active_ = true;
}

Transaction::~Transaction() {
    if (!active_) return;
    try {
        conn_->rollback();
    } catch (const DbError &) {
        // The connection is gone or broken: nothing was stored.
    }
}

void Transaction::commit() {
    if (!active_) return;
    conn_->commit();
    active_ = false;
}

void Transaction::rollback() {
    if (!active_) return;
    active_ = false;
    conn_->rollback();
}
} // namespace LocalDb
