#pragma once
// The categories and attributes of a trade, and the place and trade lists
// the pickers offer: what is asked of the portal and the rows it answers.
#include "gateways/partialread.h"

#include <QString>

// One row of a picker's list: the record's id as the portal sent it and the
// name shown.
struct LookupRow {
    QString id;
    QString name;
};

class CategoryGateway {
public:
    // The categories of a trade under parentId (0: the first level).
    static Gateway::PartialRows<LookupRow> categories(qint64 parentId, qint64 tradeId);
    // The attribute names of a trade for one attribute set (0 goods and
    // pictures, 1 services, 2 brands), as the value editor lists them.
    static Gateway::PartialRows<LookupRow> attributeNames(qint64 tradeId, int kind);
    // Every attribute name of a trade, as the goods details list them.
    static Gateway::PartialRows<LookupRow> allAttributeNames(qint64 tradeId);

    enum class PlaceList { Provinces, Areas, Trades };
    // The provinces, the areas of provinceId, or the trades.
    static Gateway::PartialRows<LookupRow> places(PlaceList list, qint64 provinceId = 0);

private:
    static Gateway::PartialRows<LookupRow> read(const QString &address);
};
