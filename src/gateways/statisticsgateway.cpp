/*
 * Reads the wizard's lists and the report data from the local database. Each call creates its own
 * GetData, runs parameterised SQL built from the Stats column names, and catches LocalDb::DbError,
 * turning it into a LocalDb failure with the error's text as detail.
 */
#include "gateways/statisticsgateway.h"

#include "localdb/dberror.h"
#include "localdb/getdata.h"
#include "localdb/reportsource.h"

using Gateway::Failure;
using Gateway::Result;
using Gateway::Status;

namespace {
// The detail is e.text(), which the window adds to its own message.
Status localFailure(const LocalDb::DbError &e) {
    return Status::failed(Failure::LocalDb, e.text());
}

// One text column of a distinct read.
Result<QStringList> column(const QString &sql, const QVariantList &params, const QString &name,
                           bool trimmed) {
    try {
        GetData db;
        const LocalDb::RecordSetPtr rows = db.GetXIMU(sql, params);
        QStringList out;
        // Reads every row into the list. When trimmed is set, names that differ only by
        // surrounding blanks come out as equal entries.
        for (; !rows->eof(); rows->moveNext())
            out << (trimmed ? rows->text(name).trimmed() : rows->text(name));
        return out;
    } catch (const LocalDb::DbError &e) {
        return localFailure(e);
    }
}
} // namespace

Result<QList<StatisticsGateway::Partner>> StatisticsGateway::partners(Stats::Direction direction,
                                                                      qint64 ownFirmId) {
    try {
        GetData db;
        const QString id = Stats::partnerIdColumn(direction);
        const QString name = Stats::partnerNameColumn(direction);
        const LocalDb::RecordSetPtr rows =
            db.GetXIMU(QStringLiteral("SELECT DISTINCT %1, %2 FROM vgskh WHERE %3 = ?")
                           .arg(id, name, Stats::ownColumn(direction)),
                       {ownFirmId});
        QList<Partner> out;
        for (; !rows->eof(); rows->moveNext()) {
            const QVariant partnerName = rows->value(name);
            // A single nameless partner fails the whole call: no partial list is returned, and the
            // failure's text names the partner's id.
            if (partnerName.isNull())
                return localFailure(LocalDb::DbError(
                    NullName, QStringLiteral("单位名称为空（单位 %1）").arg(rows->text(id))));
            out << Partner{rows->value(id).toLongLong(), partnerName.toString().trimmed()};
        }
        return out;
    } catch (const LocalDb::DbError &e) {
        return localFailure(e);
    }
}

// Categories are trimmed to match what the tree shows. The goods() and Stats::category() lookups
// compare against trim(lebi).
Result<QStringList> StatisticsGateway::categories(Stats::Direction direction, qint64 ownFirmId) {
    return column(QStringLiteral("SELECT DISTINCT lebi FROM vLEBI WHERE %1 = ?")
                      .arg(Stats::ownColumn(direction)),
                  {ownFirmId}, QStringLiteral("lebi"), true);
}

// The tree shows categories trimmed; they are compared trimmed as well.
Result<QStringList> StatisticsGateway::goods(Stats::Direction direction, qint64 ownFirmId,
                                             const QString &category) {
    // The goods names stay as stored, because Stats::goods() matches them exactly.
    return column(QStringLiteral("SELECT DISTINCT ximu FROM vXIMU WHERE %1 = ? AND trim(lebi) = ?")
                      .arg(Stats::ownColumn(direction)),
                  {ownFirmId, category}, QStringLiteral("ximu"), false);
}

// The Stats command for the kind is run as a shaped read, and its recordset is turned into the
// data the report binds. A failure anywhere in the chain becomes a LocalDb failure.
Result<Report::DataPtr> StatisticsGateway::report(Stats::Kind kind, Stats::Direction direction,
                                                  qint64 ownFirmId, const Stats::Filters &filters) {
    try {
        GetData db;
        return LocalDb::reportData(
            db.GetCmdGoku(Stats::command(kind, direction, ownFirmId, filters)));
    } catch (const LocalDb::DbError &e) {
        return localFailure(e);
    }
}
