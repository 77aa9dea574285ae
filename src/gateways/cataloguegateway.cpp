/*
 * Reads and writes one catalogue family's records on the portal, driven by a Design chosen per
 * family; goods and services also keep a local copy. The list and count reads cover only the
 * session firm's records. record fetches one row and spreads its cells over fields by the Design's
 * cells. save checks every text, sends the save values and returns the stored id. postText and
 * saveLocal then take that id for the long texts and the local copy.
 */
#include "gateways/cataloguegateway.h"

#include "gateways/cataloguefields.h"
#include "gateways/portaltext.h"

#include "base/session.h"
#include "localdb/dberror.h"
#include "localdb/getdata.h"
#include "net/portalread.h"
#include "net/portalrequests.h"

#include <QList>
#include <QStringList>
#include <QVariant>

namespace {
using CatalogueFields::Cell;
using CatalogueFields::checkTexts;
using CatalogueFields::localValue;
using CatalogueFields::Source;
using CatalogueFields::tag;
using CatalogueFields::text;
using CatalogueFields::Value;
using CatalogueFields::value;
using CatalogueFields::wireValue;
} // namespace

// The order of the record list is the order of columns read, and the order of the save list is the
// order of parameters sent.
struct CatalogueGateway::Design {
    QString readTable; // STABLE of the reads
    QString saveTable; // stable of the save and the text posts
    QList<Cell> record;
    QList<Value> save;  // after the condition, in order
    QString localTable; // empty: no local copy
    QList<Value> local;
};

namespace {
using Design = CatalogueGateway::Design;
using S = Source;

Design goods() {
    Design d;
    d.readTable = QStringLiteral("XIMU");
    d.saveTable = QStringLiteral("ximu");
    // Cell i is read from answer column i + 1, since column 0 is the id; field 6 fills both its
    // tag (lebi_id) and its text (lebi).
    d.record = {text("ximu_no", 1), text("ximu", 2),   text("jigex", 3), text("zhko", 4),
                text("gesh", 5),    tag("lebi_id", 6), text("lebi", 6),  tag("chye_id", 7),
                text("chye", 7),    text("jish", 8),   text("shxi", 9),  text("liuy", 10)};
    // Fields 8 and 10, read as jish and liuy, are not sent by the save; postText writes JISH and
    // LIUY.
    d.save = {value("QIYE_ID", S::FirmId),
              value("QIYE", S::FirmName),
              value("LEBI_ID", S::TagNumber, 6),
              value("CHYE_ID", S::TagNumber, 7),
              value("XIMU_NO", S::Text, 1),
              value("XIMU", S::Text, 2),
              value("GESH", S::Text, 5),
              value("LEBI", S::Text, 6),
              value("CHYE", S::Text, 7),
              value("SHXI", S::Text, 9),
              value("JIGEX", S::Text, 3),
              value("ZHKO", S::Text, 4),
              value("NOTH", S::Check)};
    d.localTable = QStringLiteral("XIMU");
    // The local copy stores the local firm id rather than the portal one, and stores fields 3 and
    // 5 as numbers when they parse as numbers.
    d.local = {value("QIYE_ID", S::LocalId),
               value("qiye", S::FirmName),
               value("LEBI_ID", S::TagNumber, 6),
               value("CHYE_ID", S::TagNumber, 7),
               value("XIMU_NO", S::Trimmed, 1),
               value("XIMU", S::Trimmed, 2),
               value("GESH", S::Number, 5),
               value("LEBI", S::Trimmed, 6),
               value("CHYE", S::Trimmed, 7),
               value("JIGEX", S::Number, 3),
               value("ZHKO", S::Text, 4),
               value("JISH", S::Text, 8),
               value("NOTH", S::Check)};
    return d;
}

Design brands() {
    Design d;
    d.readTable = QStringLiteral("MUMU");
    // Brands keep no local table, so saveLocal does nothing for them.
    d.saveTable = QStringLiteral("mumu");
    d.record = {text("ximu_no", 1), text("ximu", 2),   text("jigex", 3), text("zhko", 4),
                text("gesh", 5),    tag("shen_id", 6), text("shen", 6),  tag("area_id", 7),
                text("area", 7),    tag("lebi_id", 8), text("lebi", 8),  text("shxi", 9),
                text("jish", 10),   text("liuy", 11)};
    d.save = {value("QIYE_ID", S::FirmId),
              value("QIYE", S::FirmName),
              value("SHEN_ID", S::TagNumber, 6),
              value("AREA_ID", S::TagNumber, 7),
              value("LEBI_ID", S::TagNumber, 8),
              value("XIMU_NO", S::Text, 1),
              value("XIMU", S::Text, 2),
              value("GESH", S::Text, 5),
              value("SHEN", S::Text, 6),
              value("AREA", S::Text, 7),
              value("LEBI", S::Text, 8),
              value("SHXI", S::Text, 9),
              value("JIGEX", S::Text, 3),
              value("ZHKO", S::Text, 4),
              value("NOTH", S::Check)};
    return d;
}

Design pictures() {
    Design d;
    d.readTable = QStringLiteral("TUPI");
    d.saveTable = QStringLiteral("tupi");
    // Pictures read fields 1, 2, 8 and 10, save only the first two, and keep no local copy.
    d.record = {text("ximu", 1), text("zhko", 2), text("jish", 8), text("liuy", 10)};
    d.save = {value("QIYE_ID", S::FirmId), value("QIYE", S::FirmName), value("XIMU", S::Text, 1),
              value("ZHKO", S::Text, 2), value("NOTH", S::Check)};
    return d;
}

Design services() {
    Design d;
    d.readTable = QStringLiteral("FUWU");
    d.saveTable = QStringLiteral("FUWU");
    d.record = {text("ximu_no", 1), text("ximu", 2), text("jigex", 3), text("zhko", 4),
                text("jish", 8),    text("shxi", 9), text("liuy", 10)};
    d.save = {value("QIYE_ID", S::FirmId), value("QIYE", S::FirmName), value("XIMU_NO", S::Text, 1),
              value("XIMU", S::Text, 2),   value("SHXI", S::Text, 9),  value("JIGEX", S::Text, 3),
              value("ZHKO", S::Text, 4),   value("NOTH", S::Check)};
    d.localTable = QStringLiteral("FUWU");
    d.local = {value("QIYE_ID", S::LocalId),    value("qiye", S::FirmName),
               value("XIMU_NO", S::Trimmed, 1), value("XIMU", S::Trimmed, 2),
               value("JIGEX", S::Number, 3),    value("ZHKO", S::Text, 4),
               value("JISH", S::Text, 8),       value("NOTH", S::Check)};
    return d;
}

const Design &designOf(CatalogueGateway::Family family) {
    using F = CatalogueGateway::Family;
    // Each Design is built once, on first use; Services, and any value the switch does not name,
    // get the services design.
    static const Design goodsDesign = goods();
    static const Design brandsDesign = brands();
    static const Design picturesDesign = pictures();
    static const Design servicesDesign = services();
    switch (family) {
    case F::Goods:
        return goodsDesign;
    case F::Brands:
        return brandsDesign;
    case F::Pictures:
        return picturesDesign;
    case F::Services:
        break;
    }
    return servicesDesign;
}

QString ownerCondition() {
    // Limits the list and page-count reads to the firm in the session.
    return QStringLiteral("QIYE_ID=") + PortalValue::number(session().OwnFirmId);
}

const QString kListFields = QStringLiteral("id,ximu,diji,noth,");
const QString kListOrder = QStringLiteral("NOTH,ID");

Gateway::Status listRows(const QString &address, const CatalogueGateway::EachRow &each) {
    const bool ok = PortalRead::rows(address, 4, [&](const QStringList &cells) {
        // A row's fourth cell gives the shown flag, which is true only for the exact text "True".
        each({cells.at(0), cells.at(1), cells.at(2), cells.at(3) == u"True"});
    });
    return ok ? Gateway::Status() : Gateway::Status::failed(Gateway::Failure::Transfer);
}
} // namespace

CatalogueGateway::CatalogueGateway(Family family) : family_(family), design_(designOf(family)) {}

std::optional<qint64> CatalogueGateway::pageCount(int pageSize) const {
    // Empty when no row arrives; otherwise the leading number of the first cell.
    std::optional<qint64> count;
    PortalRead::rows(
        PortalRequest::pageCountQuery(PortalRequest::Folder::Product, design_.readTable,
                                      ownerCondition(), pageSize),
        1, [&count](const QStringList &cells) { count = PortalValue::leadingNumber(cells.at(0)); });
    return count;
}

Gateway::Status CatalogueGateway::listPage(qint64 page, int pageSize, const EachRow &each) const {
    // The page number is narrowed to int for the query.
    return listRows(PortalRequest::pageQuery(PortalRequest::Folder::Product, design_.readTable,
                                             kListFields, ownerCondition(), int(page), pageSize,
                                             kListOrder),
                    each);
}

Gateway::Status CatalogueGateway::wholeList(const EachRow &each) const {
    return listRows(PortalRequest::fieldQuery(PortalRequest::Folder::Product, design_.readTable,
                                              kListFields, ownerCondition(), kListOrder),
                    each);
}

Gateway::Result<CatalogueGateway::Fields> CatalogueGateway::record(qint64 id) const {
    QStringList names{QStringLiteral("id")};
    for (const Cell &c : design_.record)
        names << c.name;
    const QString address = PortalRequest::fieldQuery(
        PortalRequest::Folder::Product, design_.readTable, PortalValue::fieldList(names),
        QStringLiteral("id=") + PortalValue::number(id));
    QStringList row;
    // A failed read is a transfer failure; a read that finds no row means there is no such record
    // and is Refused.
    if (!PortalRead::lastRow(address, int(names.size()), row))
        return Gateway::Status::failed(Gateway::Failure::Transfer);
    if (row.isEmpty()) return Gateway::Status::failed(Gateway::Failure::Refused);
    Fields fields;
    for (int i = 0; i < design_.record.size(); ++i) {
        const Cell &c = design_.record.at(i);
        Field &f = fields[c.field];
        (c.tag ? f.tag : f.text) = row.at(i + 1);
    }
    return fields;
}

Gateway::Result<qint64> CatalogueGateway::save(qint64 id, const Fields &fields, bool shown) const {
    // The whole record is checked before its first request, long texts too:
    // a save refused for its message must not leave the record half sent.
    if (Gateway::Status texts = checkTexts(fields); !texts) return texts;
    PortalRequest::FieldValues values;
    for (const Value &v : design_.save)
        values.append({v.name, wireValue(v, fields, shown)});
    // The assembled values are checked as well, since they add the firm name and the tag numbers
    // to the field texts.
    if (Gateway::Status sendable = PortalText::check(values); !sendable) return sendable;
    qint64 stored = 0;
    const bool ok = PortalRead::firstCellNumber(
        PortalRequest::saveQuery(design_.saveTable,
                                 PortalRequest::recordCondition(design_.saveTable, id), values),
        stored);
    if (!ok) return Gateway::Status::failed(Gateway::Failure::Transfer);
    // The answer's first cell is the stored id; an id outside 1 to 2147483647 counts as refused.
    if (stored <= 0 || stored > 2147483647)
        return Gateway::Status::failed(Gateway::Failure::Refused);
    return stored;
}

Gateway::Status CatalogueGateway::postText(qint64 id, Text which, const QString &text) const {
    const QString field =
        which == Text::Introduction ? QStringLiteral("JISH") : QStringLiteral("LIUY");
    if (Gateway::Status sendable = PortalText::check(field, text); !sendable) return sendable;
    const PostHandle post = PortalRead::post(PortalRequest::textPost(
        design_.saveTable, PortalRequest::recordCondition(design_.saveTable, id), field, text));
    // Succeeds only when the post started and its wait reports success; anything else is a
    // transfer failure.
    if (post && post->wait()) return {};
    return Gateway::Status::failed(Gateway::Failure::Transfer);
}

Gateway::Status CatalogueGateway::saveLocal(qint64 id, const Fields &fields, bool shown) const {
    // Families without a local table, and records with no stored id, succeed without touching the
    // local database.
    if (design_.localTable.isEmpty() || id <= 0) return {};
    try {
        GetData db;
        const QString sql = QStringLiteral("SELECT * FROM %1 WHERE R_ID=?").arg(design_.localTable);
        LocalDb::RecordSetPtr rs =
            family_ == Family::Services ? db.GetFUWU(sql, {id}) : db.GetXIMU(sql, {id});
        // When no row has this R_ID yet, a new row is added and given the R_ID before the values
        // are written.
        if (rs->eof()) {
            rs->addNew();
            rs->setValue(QStringLiteral("R_ID"), id);
        }
        for (const Value &v : design_.local)
            rs->setValue(v.name, localValue(v, fields, shown));
        rs->update();
        return {};
    } catch (const LocalDb::DbError &e) {
        // A database error ends the save as a LocalDb failure that carries the error's text.
        return Gateway::Status::failed(Gateway::Failure::LocalDb, e.text());
    }
}

QString CatalogueGateway::pictureAddress(qint64 id) const {
    return PortalRequest::pictureAddress(design_.saveTable, id);
}
