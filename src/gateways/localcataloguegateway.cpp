/*
 * Keeps one family's rows of the local database open in a record set and maps their columns to the
 * catalogue fields through a static Design per family. load() must run first: record, saveLocal
 * and upload fail with LocalDb while no set is held. Those methods move or use the set's current
 * row, so upload sends the row that the last find or save left current. Local saves write the
 * design's local values; uploads send its upload values to the portal and store the answered id in
 * R_ID. Database errors become Stale for rows changed elsewhere and LocalDb otherwise.
 */
#include "gateways/localcataloguegateway.h"

#include "base/session.h"
#include "gateways/cataloguefields.h"
#include "gateways/portaltext.h"
#include "localdb/dberror.h"
#include "localdb/getdata.h"
#include "localdb/recordset.h"
#include "localdb/reportsource.h"
#include "net/portalread.h"
#include "net/portalrequests.h"

using namespace CatalogueFields;

struct LocalCatalogueGateway::Design {
    QString table;       // local table
    QString portalTable; // stable of the upload
    QList<Cell> record;  // columns shown in the fields
    QList<Value> local;  // written by a local save, in order
    QList<Value> upload; // sent by the upload, in order
};

struct LocalCatalogueGateway::Rows {
    LocalDb::RecordSetPtr set;
};

namespace {
using Design = LocalCatalogueGateway::Design;
using S = Source;

// Marks a value to be left out of the upload, and out of the number check, when its text is blank,
// instead of being sent empty.
Value heldOnly(Value v) {
    v.onlyWhenHeld = true;
    return v;
}

// Goods hold fields 6 and 7 both as a text and as a tag; the tag's number is saved and sent as
// LEBI_ID and CHYE_ID, the text as LEBI and CHYE.
Design goods() {
    Design d;
    d.table = QStringLiteral("XIMU");
    d.portalTable = QStringLiteral("ximu");
    d.record = {text("XIMU_NO", 1), text("XIMU", 2), text("JIGEX", 3),  text("ZHKO", 4),
                text("GESH", 5),    text("LEBI", 6), tag("LEBI_ID", 6), text("CHYE", 7),
                tag("CHYE_ID", 7),  text("JISH", 8), text("SHXI", 9)};
    d.local = {value("QIYE_ID", S::LocalId),      value("qiye", S::FirmName),
               value("LEBI_ID", S::TagNumber, 6), value("CHYE_ID", S::TagNumber, 7),
               value("XIMU_NO", S::Trimmed, 1),   value("XIMU", S::Trimmed, 2),
               value("GESH", S::Text, 5),         value("LEBI", S::Trimmed, 6),
               value("CHYE", S::Trimmed, 7),      value("SHXI", S::Trimmed, 9),
               value("JIGEX", S::Text, 3),        value("ZHKO", S::Text, 4),
               value("JISH", S::Text, 8),         value("NOTH", S::Check)};
    // The upload sends the portal firm id where the local save writes the local id, sends GESH and
    // JIGEX as numbers (the ones notANumber checks), and leaves JISH out, since that text goes
    // separately through uploadIntroduction; SHXI is sent only when it holds text.
    d.upload = {value("QIYE_ID", S::FirmId), value("QIYE", S::FirmName),
                value("LEBI_ID", S::TagNumber, 6), value("CHYE_ID", S::TagNumber, 7),
                value("XIMU_NO", S::Text, 1), value("XIMU", S::Text, 2),
                value("GESH", S::Number, 5), value("LEBI", S::Text, 6), value("CHYE", S::Text, 7),
                heldOnly(value("SHXI", S::Text, 9)), value("JIGEX", S::Number, 3),
                // The portal's discount note: free text, sent as typed.
                value("ZHKO", S::Text, 4), value("NOTH", S::Check)};
    return d;
}

// Services use the same table name on both sides and a shorter set of values: no tag columns, and
// JIGEX is the only value the upload sends as a number.
Design services() {
    Design d;
    d.table = QStringLiteral("FUWU");
    d.portalTable = QStringLiteral("FUWU");
    d.record = {text("XIMU_NO", 1), text("XIMU", 2), text("JIGEX", 3),
                text("ZHKO", 4),    text("JISH", 8), text("SHXI", 9)};
    d.local = {value("QIYE_ID", S::LocalId),    value("qiye", S::FirmName),
               value("XIMU_NO", S::Trimmed, 1), value("XIMU", S::Trimmed, 2),
               value("JIGEX", S::Text, 3),      value("ZHKO", S::Text, 4),
               value("JISH", S::Text, 8),       value("NOTH", S::Check)};
    d.upload = {value("QIYE_ID", S::FirmId),  value("QIYE", S::FirmName),
                value("XIMU_NO", S::Text, 1), value("XIMU", S::Text, 2),
                value("JIGEX", S::Number, 3), value("ZHKO", S::Text, 4),
                value("NOTH", S::Check)};
    return d;
}

const Design &designOf(LocalCatalogueGateway::Family family) {
    // Built once, on first use; each gateway keeps a reference to one of these, and function
    // statics outlive every gateway.
    static const Design goodsDesign = goods();
    static const Design servicesDesign = services();
    return family == LocalCatalogueGateway::Family::Goods ? goodsDesign : servicesDesign;
}

// A row changed or deleted by another window since this one read it is told
// apart: the member has to read it again before editing it here.
Gateway::Status dbFailure(const LocalDb::DbError &e) {
    // Only RowChanged maps to Stale; every other database error becomes LocalDb, carrying the
    // error's text.
    const Gateway::Failure why = e.number() == LocalDb::DbError::RowChanged
                                     ? Gateway::Failure::Stale
                                     : Gateway::Failure::LocalDb;
    return Gateway::Status::failed(why, e.text());
}

// Takes back an edit the record set could not store: the stored row stays as it was.
void cancel(const LocalDb::RecordSetPtr &rs) {
    // An error from cancelling is swallowed, so the caller still returns the error that led to the
    // cancel.
    try {
        if (rs) rs->cancelUpdate();
    } catch (const LocalDb::DbError &) {
    }
}
} // namespace

LocalCatalogueGateway::LocalCatalogueGateway(Family family)
    : family_(family), design_(designOf(family)), rows_(std::make_unique<Rows>()) {}

LocalCatalogueGateway::~LocalCatalogueGateway() = default;

Gateway::Result<QList<LocalCatalogueGateway::Row>> LocalCatalogueGateway::load() {
    try {
        GetData db;
        const QString sql = QStringLiteral("SELECT * FROM %1 WHERE QIYE_ID=?").arg(design_.table);
        // The query names the family's table and the matching getter reads it; the set stays in
        // rows_ for later finds and saves, replacing any set read before.
        rows_->set = family_ == Family::Services ? db.GetFUWU(sql, {session().OwnLocalId})
                                                 : db.GetXIMU(sql, {session().OwnLocalId});
        QList<Row> out;
        LocalDb::RecordSet &rs = *rows_->set;
        // A row counts as shown when NOTH converts to a nonzero int, such as 1 or -1; a null NOTH
        // converts to 0 and counts as hidden.
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            out.append({rs.text(QStringLiteral("id")), rs.text(QStringLiteral("XIMU")),
                        rs.value(QStringLiteral("NOTH")).toInt() != 0});
        return out;
    } catch (const LocalDb::DbError &e) {
        return dbFailure(e);
    }
}

Gateway::Result<LocalCatalogueGateway::Fields> LocalCatalogueGateway::record(int id) {
    if (!rows_->set) return Gateway::Status::failed(Gateway::Failure::LocalDb);
    try {
        LocalDb::RecordSet &rs = *rows_->set;
        // Rewinds before the search, so the result does not depend on where an earlier find or
        // save left the cursor.
        rs.moveFirst();
        if (!rs.find(QStringLiteral("ID"), id))
            return Gateway::Status::failed(Gateway::Failure::Refused);
        Fields fields;
        for (const Cell &c : design_.record) {
            CatalogueGateway::Field &f = fields[c.field];
            (c.tag ? f.tag : f.text) = rs.text(c.name).trimmed();
        }
        return fields;
    } catch (const LocalDb::DbError &e) {
        return dbFailure(e);
    }
}

Gateway::Result<QString> LocalCatalogueGateway::saveLocal(int id, const Fields &fields,
                                                          bool shown) {
    if (!rows_->set) return Gateway::Status::failed(Gateway::Failure::LocalDb);
    try {
        LocalDb::RecordSet &rs = *rows_->set;
        rs.moveFirst();
        // Id 0 or an id not found adds a row; otherwise the found row becomes current and is
        // overwritten.
        if (id == 0 || !rs.find(QStringLiteral("id"), id)) rs.addNew();
        for (const Value &v : design_.local)
            rs.setValue(v.name, localValue(v, fields, shown));
        rs.update();
        // Read back after update, so a newly added row gives the id its stored row holds.
        return rs.text(QStringLiteral("id"));
    } catch (const LocalDb::DbError &e) {
        // The half-written edit is dropped before the error is returned, which keeps the stored
        // row as it was.
        cancel(rows_->set);
        return dbFailure(e);
    }
}

std::optional<int> LocalCatalogueGateway::notANumber(const Fields &fields) const {
    for (const Value &v : design_.upload) {
        if (v.source != S::Number) continue;
        const QString text = wireValue(v, fields, false);
        // A blank held-only value is not sent at all, so it need not be a number.
        if (v.onlyWhenHeld && text.trimmed().isEmpty()) continue;
        if (!isNumber(text)) return v.field;
    }
    return std::nullopt;
}

Gateway::Result<qint64> LocalCatalogueGateway::upload(const Fields &fields, bool shown) {
    if (!rows_->set) return Gateway::Status::failed(Gateway::Failure::LocalDb);
    // Checked before any database access or request, so a bad number sends nothing.
    if (notANumber(fields)) return Gateway::Status::failed(Gateway::Failure::Invalid);
    try {
        LocalDb::RecordSet &rs = *rows_->set;
        const qint64 portalId =
            rs.bof() || rs.eof() ? 0 : rs.value(QStringLiteral("R_ID")).toLongLong();
        // The introduction posted after the upload is checked with it.
        if (Gateway::Status texts = CatalogueFields::checkTexts(fields); !texts) return texts;
        PortalRequest::FieldValues values;
        for (const Value &v : design_.upload) {
            const QString text = wireValue(v, fields, shown);
            // The same skip as in notANumber, so the check and the send agree on what goes out.
            if (v.onlyWhenHeld && text.trimmed().isEmpty()) continue;
            values.append({v.name, text});
        }
        if (Gateway::Status sendable = PortalText::check(values); !sendable) return sendable;
        const QString address = PortalRequest::saveQuery(
            design_.portalTable, PortalRequest::recordCondition(design_.portalTable, portalId),
            values);
        qint64 answer = 0;
        // The portal answers with the stored record's id in the first cell; when firstCellNumber
        // gives false, that is a Transfer failure.
        if (!PortalRead::firstCellNumber(address, answer))
            return Gateway::Status::failed(Gateway::Failure::Transfer);
        // A zero or negative id is a refusal; R_ID keeps the value the row had.
        if (answer <= 0) return Gateway::Status::failed(Gateway::Failure::Refused);
        rs.setValue(QStringLiteral("R_ID"), answer);
        // With R_ID stored, the next upload of this row names the same portal record instead of
        // adding one.
        rs.update();
        return answer;
    } catch (const LocalDb::DbError &e) {
        cancel(rows_->set);
        return dbFailure(e);
    }
}

Gateway::Status LocalCatalogueGateway::uploadIntroduction(const QString &text) {
    if (!rows_->set) return Gateway::Status::failed(Gateway::Failure::LocalDb);
    if (Gateway::Status sendable = PortalText::check(QStringLiteral("JISH"), text); !sendable)
        return sendable;
    try {
        // Uses whichever row is current; after an upload, its R_ID holds the id the portal
        // answered.
        const qint64 portalId = rows_->set->value(QStringLiteral("R_ID")).toLongLong();
        // The post is sent without reading an answer, so an empty status means only that the text
        // passed the check and the post was made.
        PortalRead::post(PortalRequest::textPost(
            design_.portalTable, PortalRequest::recordCondition(design_.portalTable, portalId),
            QStringLiteral("JISH"), text));
        return {};
    } catch (const LocalDb::DbError &e) {
        return dbFailure(e);
    }
}

Gateway::Result<Report::DataPtr> LocalCatalogueGateway::catalogueReport() {
    try {
        GetData db;
        LocalDb::ShapeCommand command;
        command.alias = QStringLiteral("Cmd_Ximu");
        // Static and tied to goods: it queries ximu whatever the family, with the member's local
        // id as its one parameter.
        command.sql = QStringLiteral("select * from ximu where qiye_id=?");
        command.params = {session().OwnLocalId};
        return LocalDb::reportData(db.GetCmdXimu(command));
    } catch (const LocalDb::DbError &e) {
        return dbFailure(e);
    }
}

LocalCatalogueGateway::ReportColumns LocalCatalogueGateway::reportColumns() {
    // Column names of the ximu rows that the report shows, in the order of ReportColumns' members.
    return {QStringLiteral("XIMU_NO"), QStringLiteral("XIMU"), QStringLiteral("JIGEX"),
            QStringLiteral("GESH")};
}
