/*
 * Builds portal field queries for the category, attribute, place and trade lists and reads every
 * answer into id-and-name rows through the one private reader. Each public method picks a folder,
 * a table, a field list ending in a comma and a condition, then hands the address to read. Rows
 * appended before a failed transfer stay in the result beside the Transfer status.
 */
#include "gateways/categorygateway.h"

#include "net/portalread.h"
#include "net/portalrequests.h"

Gateway::PartialRows<LookupRow> CategoryGateway::read(const QString &address) {
    Gateway::PartialRows<LookupRow> out;
    // Two cells are asked of every row, the id first and then the name, matching the two fields
    // each query lists, so cells 0 and 1 always exist here.
    const bool ok = PortalRead::rows(address, 2, [&out](const QStringList &cells) {
        out.value.append(LookupRow{cells.at(0), cells.at(1)});
    });
    if (!ok) out.status = Gateway::Status::failed(Gateway::Failure::Transfer);
    return out;
}

Gateway::PartialRows<LookupRow> CategoryGateway::categories(qint64 parentId, qint64 tradeId) {
    const QString condition = QStringLiteral("P_ID=") + PortalValue::number(parentId) +
                              QStringLiteral(" AND HAYE_ID=") + PortalValue::number(tradeId);
    return read(PortalRequest::fieldQuery(PortalRequest::Folder::Login, QStringLiteral("LEBI"),
                                          QStringLiteral("id,lebi,"), condition));
}

Gateway::PartialRows<LookupRow> CategoryGateway::attributeNames(qint64 tradeId, int kind) {
    const QString condition = QStringLiteral("HAYE_ID=") + PortalValue::number(tradeId) +
                              QStringLiteral(" and xuze=") + PortalValue::number(kind);
    return read(PortalRequest::fieldQuery(PortalRequest::Folder::Login, QStringLiteral("SHXI"),
                                          QStringLiteral("id,shxi,"), condition));
}

Gateway::PartialRows<LookupRow> CategoryGateway::allAttributeNames(qint64 tradeId) {
    return read(PortalRequest::fieldQuery(
        PortalRequest::Folder::Product, QStringLiteral("SHXI"), QStringLiteral("id,shxi,"),
        QStringLiteral("HAYE_ID=") + PortalValue::number(tradeId)));
}

Gateway::PartialRows<LookupRow> CategoryGateway::places(PlaceList list, qint64 provinceId) {
    // Provinces and trades leave the condition empty, so no filter is sent for them. Only areas
    // are narrowed to provinceId, and provinceId is ignored for the other two lists.
    QString table, fields, condition;
    switch (list) {
    case PlaceList::Provinces:
        table = QStringLiteral("SHEN");
        fields = QStringLiteral("id,shen,");
        break;
    case PlaceList::Areas:
        table = QStringLiteral("AREA");
        fields = QStringLiteral("id,area,");
        condition = QStringLiteral("SHEN_ID=") + PortalValue::number(provinceId);
        break;
    case PlaceList::Trades:
        table = QStringLiteral("HAYE");
        fields = QStringLiteral("id,haye,");
        break;
    }
    return read(PortalRequest::fieldQuery(PortalRequest::Folder::Login, table, fields, condition));
}
