/*
 * Builds portal queries for other members' published goods, brands and firms and turns each answer
 * into typed rows. Listing builders return a condition string, which goodsPage and goodsPageCount
 * wrap in a page query. Searches and pickers build their own conditions and share namedRows and
 * number, which read two-cell id/name rows and one-cell counts. Every reader keeps the rows read
 * before a failed transfer and reports the failure only in the status. The detail read takes its
 * folder, table, fields and shown count from a small design per kind.
 */
#include "gateways/goodssearchgateway.h"

#include "net/portalread.h"
#include "net/portalrequests.h"

namespace {
using PortalRequest::Folder;

const QString GoodsTable = QStringLiteral("XIMU");
const QString GoodsFields = QStringLiteral("id,ximu_no,ximu,jigex,zhko,qiye,chye,qiye_id,chye_id,");
const QString SupplierFields = QStringLiteral("id,ximu,lebi,jigex,zhko,gesh,ximu_bh,ximu_no,");
const QString GoodsOrder = QStringLiteral("NOTH,ID");

Gateway::Status transfer(bool ok) {
    return ok ? Gateway::Status() : Gateway::Status::failed(Gateway::Failure::Transfer);
}

Gateway::PartialRows<LookupRow> namedRows(const QString &address) {
    Gateway::PartialRows<LookupRow> out;
    out.status = transfer(PortalRead::rows(address, 2, [&out](const QStringList &cells) {
        out.value.append(LookupRow{cells.at(0), cells.at(1)});
    }));
    return out;
}

// The first cell of a one-cell answer as a number; the last row counts.
Gateway::PartialNumber number(const QString &address) {
    Gateway::PartialNumber out;
    qint64 value = 0;
    bool any = false;
    out.status = transfer(PortalRead::rows(address, 1, [&](const QStringList &cells) {
        value = PortalValue::leadingNumber(cells.at(0));
        any = true;
    }));
    // value stays unset when the answer held no row, so an empty answer is told apart from a count
    // of 0.
    if (any) out.value = value;
    return out;
}

// Two like terms joined by "and", each only for a text given.
QString likeTerms(const QString &firstField, const QString &first, const QString &secondField,
                  const QString &second) {
    QString condition;
    // Example: an empty first text and a second text of road give only the second term, with no
    // leading and. When both texts are given they are joined as first and then second.
    if (!first.isEmpty()) condition = PortalValue::likeTerm(firstField, first);
    if (!second.isEmpty()) {
        if (!condition.isEmpty()) condition += QStringLiteral(" and ");
        condition += PortalValue::likeTerm(secondField, second);
    }
    return condition;
}

GoodsSearchGateway::Search search(Folder folder, const QString &table, const QString &fields,
                                  const QString &condition) {
    GoodsSearchGateway::Search out;
    // With both texts empty no request is made, so searched stays false and rows keep their
    // default status.
    if (condition.isEmpty()) return out;
    out.searched = true;
    out.rows = namedRows(PortalRequest::fieldQuery(folder, table, fields, condition));
    return out;
}

struct PickerDesign {
    Folder folder;
    QString table;
    QString fields;
};

PickerDesign pickerDesign(GoodsSearchGateway::PickerList list) {
    // Brands come from MUMU in the product folder. The other list, manufacturers, comes from CYXX
    // in the login folder.
    if (list == GoodsSearchGateway::PickerList::Brands)
        return {Folder::Product, QStringLiteral("MUMU"), QStringLiteral("id,ximu,")};
    return {Folder::Login, QStringLiteral("CYXX"), QStringLiteral("id,qiye,")};
}

// Every brand; the manufacturers of one trade.
QString pickerCondition(GoodsSearchGateway::PickerList list, qint64 tradeId) {
    if (list == GoodsSearchGateway::PickerList::Manufacturers)
        return QStringLiteral("HAYE_ID=") + PortalValue::number(tradeId);
    // Brands ignore tradeId and list only rows whose NOTH is true.
    return QStringLiteral("NOTH=TRUE");
}

QString supplierCondition(qint64 firmId) {
    return QStringLiteral("noth=true and qiye_id=") + PortalValue::number(firmId);
}

struct DetailDesign {
    Folder folder;
    QString table;
    QString fields;
    int values; // cells shown under the labels; goods add the introduction and attributes
};

DetailDesign detailDesign(GoodsSearchGateway::Detail kind) {
    switch (kind) {
    // values must not exceed the field count. Goods list nine fields: seven are shown, then the
    // introduction (jish) and the attributes (shxi). Firm and brand show every field they ask for.
    case GoodsSearchGateway::Detail::Goods:
        return {Folder::Product, QStringLiteral("XIMU"),
                QStringLiteral("ximu,ximu_bh,ximu_no,lebi,gesh,jigex,zhko,jish,shxi,"), 7};
    case GoodsSearchGateway::Detail::Firm:
        return {Folder::Login, QStringLiteral("QYXX"),
                QStringLiteral("qiye,dizh,yobi,fuzh,lixi,dihu,chzh,shji,huji,zhye,email,khyh,yhzh,"
                               "shha,jish,"),
                15};
    case GoodsSearchGateway::Detail::Brand:
        // Brand breaks out of the switch, so the function always ends on a return, with the brand
        // design.
        break;
    }
    return {Folder::Product, QStringLiteral("MUMU"),
            QStringLiteral("ximu,ximu_no,jigex,zhko,jish,"), 5};
}
} // namespace

QStringList GoodsHit::shownCells() const {
    // The eight cells after id, in member order, which matches GoodsFields after id: ximu_no,
    // ximu, jigex, zhko, qiye, chye, qiye_id, chye_id.
    return {number, name, price, discount, firm, brand, firmId, brandId};
}

// Each fixed listing begins with NOTH=TRUE, so only shown goods are listed, and the id goes in
// through PortalValue::number.
GoodsSearchGateway::Listing GoodsSearchGateway::inCategory(qint64 categoryId) {
    return QStringLiteral("NOTH=TRUE AND LEBI_ID=") + PortalValue::number(categoryId);
}

GoodsSearchGateway::Listing GoodsSearchGateway::ofFirm(qint64 firmId) {
    return QStringLiteral("NOTH=TRUE AND QIYE_ID=") + PortalValue::number(firmId);
}

GoodsSearchGateway::Listing GoodsSearchGateway::ofBrand(qint64 brandId) {
    return QStringLiteral("NOTH=TRUE AND CHYE_ID=") + PortalValue::number(brandId);
}

GoodsSearchGateway::Listing GoodsSearchGateway::named(const QString &name) {
    // The name must equal the quoted text here, unlike matching, which uses like terms.
    return QStringLiteral("NOTH=TRUE AND XIMU=") + PortalValue::quoted(name);
}

GoodsSearchGateway::Listing GoodsSearchGateway::matching(const QString &name,
                                                         const QString &category,
                                                         const QString &attributes) {
    const QString fields[] = {QStringLiteral("ximu"), QStringLiteral("lebi"),
                              QStringLiteral("shxi")};
    const QString texts[] = {name, category, attributes};
    QString terms;
    // Each nonempty text adds " and " plus its like term. For example, the name pen and the
    // attributes red give noth=true, then a ximu term, then a shxi term, and the category is
    // skipped.
    for (int k = 0; k < 3; ++k)
        if (!texts[k].isEmpty())
            terms += QStringLiteral(" and ") + PortalValue::likeTerm(fields[k], texts[k]);
    // When all three texts are empty, this returns an empty Listing instead of a bare noth=true,
    // which would match every shown goods.
    if (terms.isEmpty()) return {};
    return QStringLiteral("noth=true") + terms;
}

Gateway::PartialRows<GoodsHit> GoodsSearchGateway::goodsPage(const Listing &listing, int page,
                                                             int pageSize) {
    Gateway::PartialRows<GoodsHit> out;
    const QString address = PortalRequest::pageQuery(Folder::Product, GoodsTable, GoodsFields,
                                                     listing, page, pageSize, GoodsOrder);
    // The nine cells map by position to GoodsHit in GoodsFields order, so reordering either one
    // breaks the mapping.
    out.status = transfer(PortalRead::rows(address, 9, [&out](const QStringList &c) {
        out.value.append(GoodsHit{c.at(0), c.at(1), c.at(2), c.at(3), c.at(4), c.at(5), c.at(6),
                                  c.at(7), c.at(8)});
    }));
    return out;
}

Gateway::PartialNumber GoodsSearchGateway::goodsPageCount(const Listing &listing, int pageSize) {
    return number(PortalRequest::pageCountQuery(Folder::Product, GoodsTable, listing, pageSize));
}

GoodsSearchGateway::Search GoodsSearchGateway::firms(const QString &name, const QString &address) {
    return search(Folder::Login, QStringLiteral("QYXX"), QStringLiteral("id,qiye,"),
                  likeTerms(QStringLiteral("qiye"), name, QStringLiteral("dizh"), address));
}

GoodsSearchGateway::Search GoodsSearchGateway::brands(const QString &name,
                                                      const QString &introduction) {
    return search(Folder::Product, QStringLiteral("mumu"), QStringLiteral("id,ximu,"),
                  likeTerms(QStringLiteral("ximu"), name, QStringLiteral("jish"), introduction));
}

Gateway::PartialRows<LookupRow> GoodsSearchGateway::pickerPage(PickerList list, int page,
                                                               int pageSize, qint64 tradeId) {
    const PickerDesign d = pickerDesign(list);
    return namedRows(PortalRequest::pickerPageQuery(d.folder, d.table, d.fields, page, pageSize,
                                                    pickerCondition(list, tradeId)));
}

Gateway::PartialNumber GoodsSearchGateway::pickerPageCount(PickerList list, int pageSize,
                                                           qint64 tradeId) {
    const PickerDesign d = pickerDesign(list);
    return number(PortalRequest::pickerPageCountQuery(d.folder, d.table, pageSize,
                                                      pickerCondition(list, tradeId)));
}

Gateway::PartialRows<SupplierGoods> GoodsSearchGateway::supplierGoodsPage(qint64 firmId, int page,
                                                                          int pageSize) {
    Gateway::PartialRows<SupplierGoods> out;
    const QString address =
        PortalRequest::pageQuery(Folder::Product, GoodsTable, SupplierFields,
                                 supplierCondition(firmId), page, pageSize, GoodsOrder);
    // Supplier goods are read with rowsAsReceived rather than rows. The eight cells map to
    // SupplierGoods in SupplierFields order: id, ximu, lebi, jigex, zhko, gesh, ximu_bh, ximu_no.
    out.status = transfer(PortalRead::rowsAsReceived(address, 8, [&out](const QStringList &c) {
        out.value.append(
            SupplierGoods{c.at(0), c.at(1), c.at(2), c.at(3), c.at(4), c.at(5), c.at(6), c.at(7)});
    }));
    return out;
}

Gateway::PartialNumber GoodsSearchGateway::supplierGoodsPageCount(qint64 firmId, int pageSize) {
    Gateway::PartialNumber out;
    const QString address = PortalRequest::pageCountQuery(Folder::Product, GoodsTable,
                                                          supplierCondition(firmId), pageSize);
    out.status = transfer(PortalRead::rowsAsReceived(address, 1, [&out](const QStringList &cells) {
        // Each row overwrites value, and a value already read stays set even when the transfer
        // later fails. With no row, value stays unset.
        out.value = PortalValue::leadingNumber(cells.at(0));
    }));
    return out;
}

Gateway::PartialRows<DetailRecord> GoodsSearchGateway::detail(Detail kind, qint64 id) {
    const DetailDesign d = detailDesign(kind);
    const QString address = PortalRequest::fieldQuery(
        d.folder, d.table, d.fields, QStringLiteral("id=") + PortalValue::number(id));
    // The cell count is the number of commas, because every field list ends in a comma: the nine
    // goods fields give 9.
    const int cells = int(d.fields.count(u','));
    Gateway::PartialRows<DetailRecord> out;
    out.status = transfer(PortalRead::rows(address, cells, [&](const QStringList &c) {
        DetailRecord record{c.mid(0, d.values), {}, {}};
        // Only goods have cells past the shown values. With 9 cells and 7 values, cell 7 is the
        // introduction and cell 8 the attribute value string.
        if (cells > d.values) {
            record.introduction = c.at(d.values);
            record.attributeValues = c.at(d.values + 1);
        }
        out.value.append(record);
    }));
    return out;
}
