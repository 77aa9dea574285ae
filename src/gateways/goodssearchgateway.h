#pragma once
// The reads of other members' goods, brands and firms: the goods search's
// listings and its firm and brand searches, the brand and manufacturer
// pickers' pages, a supplier's goods for an order, and the one-record
// details of goods, firms and brands.
#include "gateways/categorygateway.h"
#include "gateways/partialread.h"

#include <QString>
#include <QStringList>

// A goods row of a listing, its cells in the listing's field order.
struct GoodsHit {
    QString id;
    QString number; // ximu_no
    QString name;
    QString price;
    QString discount;
    QString firm;
    QString brand;
    QString firmId;
    QString brandId;
    // The cells after the id, in field order (the listing's columns).
    QStringList shownCells() const;
};

// A supplier's published goods as the order's goods picker lists them.
struct SupplierGoods {
    QString id;
    QString name;
    QString category;
    QString price;
    QString discountNote; // zhko
    QString pieces;       // gesh
    QString code;         // ximu_bh
    QString number;       // ximu_no
};

// One record of a detail window: the values under its labels, in label
// order; for goods also the introduction and the attribute value string.
struct DetailRecord {
    QStringList values;
    QString introduction;
    QString attributeValues;
};

class GoodsSearchGateway {
public:
    // Which published goods a listing holds: a condition built here and
    // handed back to goodsPage and goodsPageCount. Empty: nothing to list.
    using Listing = QString;
    static Listing inCategory(qint64 categoryId);
    static Listing ofFirm(qint64 firmId);
    static Listing ofBrand(qint64 brandId);
    static Listing named(const QString &name);
    // Goods whose name, category and attributes contain the texts given;
    // empty texts are left out; empty when all are.
    static Listing matching(const QString &name, const QString &category,
                            const QString &attributes);

    static Gateway::PartialRows<GoodsHit> goodsPage(const Listing &listing, int page, int pageSize);
    static Gateway::PartialNumber goodsPageCount(const Listing &listing, int pageSize);

    // Firms whose name and address, brands whose name and introduction,
    // contain the texts given (empty texts left out). Nothing is asked,
    // and the value is empty with no status, when both texts are empty:
    // searched tells the two apart.
    struct Search {
        bool searched = false;
        Gateway::PartialRows<LookupRow> rows;
    };
    static Search firms(const QString &name, const QString &address);
    static Search brands(const QString &name, const QString &introduction);

    // The brand picker's and the manufacturer picker's pages: every brand,
    // or the manufacturers of tradeId.
    enum class PickerList { Brands, Manufacturers };
    static Gateway::PartialRows<LookupRow> pickerPage(PickerList list, int page, int pageSize,
                                                      qint64 tradeId);
    static Gateway::PartialNumber pickerPageCount(PickerList list, int pageSize, qint64 tradeId);

    // A supplier's published goods, read by the session's fetch mode as the
    // order's goods picker reads them (the relay pages of modes 1 and 0).
    static Gateway::PartialRows<SupplierGoods> supplierGoodsPage(qint64 firmId, int page,
                                                                 int pageSize);
    static Gateway::PartialNumber supplierGoodsPageCount(qint64 firmId, int pageSize);

    enum class Detail { Goods, Firm, Brand };
    // The record with id: every row the answer holds (the windows show the
    // last one), none when there is no such record.
    static Gateway::PartialRows<DetailRecord> detail(Detail kind, qint64 id);
};
