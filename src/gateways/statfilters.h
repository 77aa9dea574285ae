#pragma once
// What the order statistics are asked for: direction, report kind and the
// wizard's conditions. Every value that comes from the wizard (dates, partner
// id, category and goods names) travels as a bound parameter of a condition;
// nothing typed is pasted into the SQL text.
#include <QDate>
#include <QString>
#include <QVariantList>

namespace Stats {

enum class Direction {
    Purchase, // orders in which the member buys: own column kehu_id, partner gosh
    Sales,    // orders in which the member sells: own column gosh_id, partner kehu
};

enum class Kind {
    ByCategory,  // rptGOKU_LEBI
    ByPartner,   // rptGOKU_DAWE
    ByMonth,     // rptGOKU_MONTH
    GoodsDetail, // rptXIMU_GOKU
};

// A condition appended to a WHERE clause that already holds one: its text
// begins with " and " and has a "?" for each value of params.
struct Condition {
    QString sql;
    QVariantList params;

    bool isEmpty() const { return sql.isEmpty(); }
    Condition &operator+=(const Condition &other);
};

// The wizard's three conditions.
struct Filters {
    Condition order;    // dates and partner
    Condition category; // the category clicked last
    Condition goods;    // the goods name clicked last
};

// The order date on or after / on or before a day (dates stored as ISO text).
Condition dateFrom(const QDate &day);
Condition dateTo(const QDate &day);
// The partner of the direction (supplier of a purchase, customer of a sale).
Condition partner(Direction direction, qint64 partnerId);
Condition category(const QString &name);
Condition goods(const QString &name);

// Column names of a direction.
QString ownColumn(Direction direction);         // kehu_id / gosh_id
QString partnerIdColumn(Direction direction);   // gosh_id / kehu_id
QString partnerNameColumn(Direction direction); // gosh / kehu

// The report that shows a kind.
QString reportName(Kind kind);

} // namespace Stats
