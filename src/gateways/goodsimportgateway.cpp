/*
 * Copies a supplier's goods record into the member's own catalogue in three steps. fetchRecord
 * reads thirteen fields in recordFields order, heldCopy looks for an earlier copy by name and
 * goods number, and importRecord writes the thirteen values as a new record. Positions must agree
 * across all three: heldCopy reads the number at index 0 and the name at index 1, and importRecord
 * pairs index i with names[i], which lists the same fields in upper case.
 */
#include "gateways/goodsimportgateway.h"

#include "gateways/ordergateway.h"
#include "gateways/portaltext.h"
#include "net/portalread.h"
#include "net/portalrequests.h"

using Gateway::Failure;
using Gateway::Status;

QStringList GoodsImportGateway::recordFields() {
    return {"ximu_no", "ximu",    "ximu_bh", "jigex", "zhko", "gesh", "lebi_id",
            "lebi",    "chye_id", "chye",    "jish",  "shxi", "noth"};
}

Gateway::Result<QStringList> GoodsImportGateway::fetchRecord(qint64 goodsId) {
    const QString address = PortalRequest::fieldQuery(
        PortalRequest::Folder::Product, QStringLiteral("XIMU"),
        PortalValue::fieldList(recordFields()), QStringLiteral("id=") + QString::number(goodsId));
    QStringList fetched;
    // lastRow keeps only the last row of thirteen cells in fetched. After a good transfer, an
    // empty list means the answer held no row.
    if (!PortalRead::lastRow(address, 13, fetched)) return Status::failed(Failure::Transfer);
    // An answer without a row: the goods no longer exist, nothing to import.
    if (fetched.isEmpty()) return Status::failed(Failure::Refused);
    return fetched;
}

// Name and number go into the condition as quoted texts: a quote inside
// them stays part of the text.
Gateway::Result<qint64> GoodsImportGateway::heldCopy(const QStringList &record, qint64 firmId) {
    const QString condition = QStringLiteral("qiye_id=") + PortalValue::number(firmId) +
                              QStringLiteral(" and ximu=") + PortalValue::quoted(record.value(1)) +
                              QStringLiteral(" and ximu_no=") +
                              PortalValue::quoted(record.value(0));
    const QString address =
        PortalRequest::fieldQuery(PortalRequest::Folder::Product, QStringLiteral("XIMU"),
                                  QStringLiteral("id,"), condition, QStringLiteral("ID"));
    QStringList held;
    if (!PortalRead::lastRow(address, 1, held)) return Status::failed(Failure::Transfer);
    // No row gives 0, which stands for no copy held. Otherwise the id cell is read with
    // leadingNumber, and when several copies exist the last row in id order is the one taken.
    return held.isEmpty() ? 0 : PortalValue::leadingNumber(held.value(0));
}

// Always a new record (id 0) of the member's own firm: a condition naming the
// supplier's goods id would ask to overwrite another firm's record.
Status GoodsImportGateway::importRecord(const QStringList &record, qint64 firmId,
                                        const QString &firmName) {
    static const char *const names[] = {"XIMU_NO", "XIMU",    "XIMU_BH", "JIGEX",   "ZHKO",
                                        "GESH",    "LEBI_ID", "LEBI",    "CHYE_ID", "CHYE",
                                        "JISH",    "SHXI",    "NOTH"};
    PortalRequest::FieldValues fields{{QStringLiteral("QIYE_ID"), QString::number(firmId)},
                                      {QStringLiteral("QIYE"), firmName}};
    // The firm's id and name come first, then the thirteen record values. A record shorter than
    // thirteen gives default empty strings past its end, because QStringList::value returns one
    // there.
    for (int i = 0; i < 13; ++i)
        fields.append({QString::fromLatin1(names[i]), record.value(i)});
    if (Status sendable = PortalText::check(fields); !sendable) return sendable;
    bool negative = false;
    const auto answer = OrderGateway::upload(
        PortalRequest::saveQuery(QStringLiteral("ximu"),
                                 PortalRequest::recordCondition(QStringLiteral("ximu"), 0), fields),
        &negative);
    if (!answer) return answer.status();
    // A transfer that went through is still reported as Refused when upload flagged the answer
    // through negative.
    if (negative) return Status::failed(Failure::Refused);
    return {};
}
