#include "orders/goodsimport.h"
#include "base/session.h"
#include "orders/ordersave.h"
#include "net/portalread.h"
#include "net/portalrequests.h"

namespace GoodsImport {

QStringList recordFields() {
    return {"ximu_no", "ximu",    "ximu_bh", "jigex", "zhko", "gesh", "lebi_id",
            "lebi",    "chye_id", "chye",    "jish",  "shxi", "noth"};
}

bool FetchGoodsRecord(qint64 goodsId, QStringList &record) {
    const QString address = PortalRequest::fieldQuery(
        PortalRequest::Folder::Product, QStringLiteral("XIMU"),
        PortalValue::fieldList(recordFields()), QStringLiteral("id=") + QString::number(goodsId));
    QStringList fetched;
    if (!PortalRead::lastRow(address, 13, fetched)) return false;
    // An answer without a row: the goods no longer exist, nothing to import.
    if (fetched.isEmpty()) return false;
    record = fetched;
    return true;
}

// Always a new record (id 0) of the member's own firm: a condition naming the
// supplier's goods id would ask to overwrite another firm's record.
bool ImportGoodsRecord(const QStringList &record) {
    static const char *const names[] = {"XIMU_NO", "XIMU",    "XIMU_BH", "JIGEX",   "ZHKO",
                                        "GESH",    "LEBI_ID", "LEBI",    "CHYE_ID", "CHYE",
                                        "JISH",    "SHXI",    "NOTH"};
    PortalRequest::FieldValues fields{
        {QStringLiteral("QIYE_ID"), QString::number(session().OwnFirmId)},
        {QStringLiteral("QIYE"), session().OwnFirmName}};
    for (int i = 0; i < 13; ++i)
        fields.append({QString::fromLatin1(names[i]), record.value(i)});
    const OrderSave::Upload answer = OrderSave::upload(PortalRequest::saveQuery(
        QStringLiteral("ximu"), PortalRequest::recordCondition(QStringLiteral("ximu"), 0), fields));
    return answer.stored && !answer.negative;
}

} // namespace GoodsImport
