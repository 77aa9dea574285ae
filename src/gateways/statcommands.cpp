/*
 * Builds the shaped commands behind the order statistics reports: each report kind is a tree of
 * LocalDb::ShapeCommand levels (group keys on top, distinct goods below, order lines at the
 * bottom), and each child level is tied to its parent by pairs of column names. Query starts every
 * level restricted to the member's own column and then takes the filter conditions, whose text and
 * bound values it appends together, followed by any ORDER BY text. command() picks the builder for
 * a kind, and reportName() gives the layout that shows the result.
 */
#include "gateways/statcommands.h"

namespace Stats {

namespace {

// Aliases of the levels; the report layouts name the same.
const QString kLebi = QStringLiteral("Cmd_goku_lebi");
const QString kLebiXimu = QStringLiteral("Cmd_goku_lebi_ximu");
const QString kLebiXimuGoku = QStringLiteral("Cmd_goku_lebi_ximu_goku");
const QString kGosh = QStringLiteral("Cmdgoku_gosh");
const QString kGoshXimu = QStringLiteral("Cmdgoku_gosh_ximu");
const QString kGoshXimuGoku = QStringLiteral("Cmdgoku_gosh_ximu_goku");
const QString kMonth = QStringLiteral("Cmdgoku_month");
const QString kMonthXimu = QStringLiteral("Cmdgoku_month_ximu");
const QString kMonthXimuGoku = QStringLiteral("Cmdgoku_month_ximu_goku");
const QString kXimuR = QStringLiteral("Cmd_Ximu_R");
const QString kXimuGoku = QStringLiteral("Cmd_ximu_goku");

// The order date's year and month as text ("2003年5月", no leading zero). Built
// with SQLite's date and string functions; the dates are ISO text.
const QString kMonthId = QStringLiteral("CAST(strftime('%Y', gohu.ghrq) AS INTEGER) || '年' || "
                                        "CAST(strftime('%m', gohu.ghrq) AS INTEGER) || '月'");

// A line with a negative quantity is a return: its quantity, amount and
// receivable again, 0 for any other line.
const QString kReturns =
    QStringLiteral("CASE WHEN goku.shli < 0 THEN goku.shli ELSE 0 END AS thsl, "
                   "CASE WHEN goku.shli < 0 THEN goku.jine ELSE 0 END AS thje, "
                   "CASE WHEN goku.shli < 0 THEN goku.ynsh ELSE 0 END AS thys");

// The values every line level of the grouped reports shows and sums.
const QString kLineValues =
    QStringLiteral("gohu.ghrq AS ghrq, goku.dawe AS dawe, goku.shli AS shli, goku.jige AS jige, "
                   "goku.jine AS jine, goku.ynsh AS ynsh, ") +
    kReturns;

// Each header row is repeated once per order line. Levels that read line columns (goku.*) use this
// join, while the top levels of the partner and month reports read gohu alone.
const QString kLinesFrom = QStringLiteral(" FROM gohu JOIN goku ON gohu.id = goku.gohu_id");

// One level's query: its text so far and the values bound to it.
class Query {
public:
    // Every level opens with the member's own column bound to ownFirmId as the first parameter, so
    // any appended condition must begin with " and ". Example: Purchase with member 7 gives "...
    // WHERE gohu.kehu_id = ?" with params {7}.
    Query(const QString &select, const QString &from, Direction direction, qint64 ownFirmId)
        : sql_(select + from + QStringLiteral(" WHERE gohu.") + ownColumn(direction) +
               QStringLiteral(" = ?")),
          params_{ownFirmId} {}

    // Text and values are appended in one step, so the "?" marks and the params stay in the same
    // order whatever order the conditions are streamed in. An empty condition adds nothing.
    Query &operator<<(const Condition &c) {
        sql_ += c.sql;
        params_ += c.params;
        return *this;
    }
    // Adds text with no parameters. It is used for ORDER BY, so it must come after every condition
    // of the level.
    Query &operator<<(const QString &text) {
        sql_ += text;
        return *this;
    }

    // The relations tie this level to its parent, each as a parent column name and a child column
    // name.
    LocalDb::ShapeCommand level(const QString &alias,
                                std::vector<LocalDb::ShapeRelation> relations = {}) const {
        LocalDb::ShapeCommand c;
        c.alias = alias;
        c.sql = sql_;
        c.params = params_;
        c.relations = std::move(relations);
        return c;
    }

private:
    QString sql_;
    QVariantList params_;
};

LocalDb::ShapeRelation relate(const QString &parent, const QString &child) {
    return {parent, child};
}

// The parent is taken by value, and the returned copy holds the child after any it already had.
LocalDb::ShapeCommand nest(LocalDb::ShapeCommand parent, LocalDb::ShapeCommand child) {
    parent.children.push_back(std::move(child));
    return parent;
}

// The top level lists categories and is filtered only by the category condition. The goods and
// line levels take the order conditions (dates, partner) instead.
LocalDb::ShapeCommand byCategory(Direction d, qint64 own, const Filters &f) {
    const QString p = partnerIdColumn(d);
    Query top(QStringLiteral("SELECT DISTINCT goku.lebi AS lebi"), kLinesFrom, d, own);
    top << f.category << QStringLiteral(" ORDER BY goku.lebi");
    Query goods(QStringLiteral("SELECT DISTINCT gohu.%1 AS %1, goku.lebi AS lebi, "
                               "goku.ximu_id AS ximu_id, goku.ximu AS ximu")
                    .arg(p),
                kLinesFrom, d, own);
    // The partner id is part of the DISTINCT, so one goods item gives one row per partner.
    goods << f.order << QStringLiteral(" ORDER BY gohu.%1, goku.ximu_id").arg(p);
    // A goods item a member sells to several customers is listed once per
    // customer: its lines are related by the customer as well, so each
    // customer's row holds that customer's lines only.
    std::vector<LocalDb::ShapeRelation> lineRelation = {relate("ximu_id", "ximu_id")};
    // For purchases the lines are related to their goods row by goods id alone.
    QString lineSelect = QStringLiteral("SELECT goku.ximu_id AS ximu_id, ");
    if (d == Direction::Sales) {
        lineRelation.push_back(relate(p, p));
        lineSelect += QStringLiteral("gohu.%1 AS %1, ").arg(p);
    }
    Query lines(lineSelect + kLineValues, kLinesFrom, d, own);
    lines << f.order;
    return nest(top.level(kLebi), nest(goods.level(kLebiXimu, {relate("lebi", "lebi")}),
                                       lines.level(kLebiXimuGoku, lineRelation)));
}

// The top level has one row per distinct pair of partner id and partner name (aliased dawe). Lines
// are related by both partner and goods id, so each partner's goods row holds only that partner's
// lines.
LocalDb::ShapeCommand byPartner(Direction d, qint64 own, const Filters &f) {
    const QString p = partnerIdColumn(d);
    Query top(QStringLiteral("SELECT DISTINCT gohu.%1 AS %1, gohu.%2 AS dawe")
                  .arg(p, partnerNameColumn(d)),
              QStringLiteral(" FROM gohu"), d, own);
    top << f.order << QStringLiteral(" ORDER BY gohu.%1").arg(p);
    Query goods(QStringLiteral("SELECT DISTINCT gohu.%1 AS %1, goku.ximu_id AS ximu_id, "
                               "goku.ximu AS ximu")
                    .arg(p),
                kLinesFrom, d, own);
    goods << f.order << QStringLiteral(" ORDER BY gohu.%1, goku.ximu_id").arg(p);
    Query lines(QStringLiteral("SELECT gohu.%1 AS %1, goku.ximu_id AS ximu_id, ").arg(p) +
                    kLineValues,
                kLinesFrom, d, own);
    lines << f.order;
    return nest(top.level(kGosh),
                nest(goods.level(kGoshXimu, {relate(p, p)}),
                     lines.level(kGoshXimuGoku, {relate(p, p), relate("ximu_id", "ximu_id")})));
}

// The month key is computed on every level, and the levels are related on it. Example: ghrq
// "2003-05-17" gives year 2003 and month 5 after the casts, so the key is "2003年5月". No ORDER BY
// is appended at any level of this report.
LocalDb::ShapeCommand byMonth(Direction d, qint64 own, const Filters &f) {
    Query top(QStringLiteral("SELECT DISTINCT ") + kMonthId + QStringLiteral(" AS month_id"),
              QStringLiteral(" FROM gohu"), d, own);
    top << f.order;
    Query goods(QStringLiteral("SELECT DISTINCT ") + kMonthId +
                    QStringLiteral(" AS month_id, goku.ximu_id AS ximu_id, goku.ximu AS ximu"),
                kLinesFrom, d, own);
    goods << f.order;
    Query lines(QStringLiteral("SELECT ") + kMonthId +
                    QStringLiteral(" AS month_id, goku.ximu_id AS ximu_id, ") + kLineValues,
                kLinesFrom, d, own);
    lines << f.order;
    return nest(top.level(kMonth),
                nest(goods.level(kMonthXimu, {relate("month_id", "month_id")}),
                     lines.level(kMonthXimuGoku,
                                 {relate("month_id", "month_id"), relate("ximu_id", "ximu_id")})));
}

// Has two levels only: goods rows per partner (filtered by goods and order conditions) and their
// lines. The lines carry the order number, date, partner name as dawe, and the baxi and ling
// columns.
LocalDb::ShapeCommand goodsDetail(Direction d, qint64 own, const Filters &f) {
    const QString p = partnerIdColumn(d);
    Query top(QStringLiteral("SELECT DISTINCT gohu.%1 AS %1, goku.ximu_id AS ximu_id, "
                             "goku.ximu AS ximu")
                  .arg(p),
              kLinesFrom, d, own);
    top << f.goods << f.order << QStringLiteral(" ORDER BY gohu.%1, goku.ximu_id").arg(p);
    std::vector<LocalDb::ShapeRelation> lineRelation = {relate("ximu_id", "ximu_id")};
    QString select =
        QStringLiteral(
            "SELECT goku.ximu_id AS ximu_id, goku.ximu AS ximu, gohu.gohu_no AS gohu_no, "
            "gohu.ghrq AS ghrq, gohu.%1 AS dawe, goku.shli AS shli, goku.jige AS jige, "
            "goku.jine AS jine, goku.ynsh AS ynsh, goku.baxi AS baxi, goku.ling AS ling")
            .arg(partnerNameColumn(d));
    // As in the by-category report: a goods item sold to several customers
    // holds each customer's lines under that customer's row only.
    if (d == Direction::Sales) {
        select += QStringLiteral(", gohu.%1 AS %1").arg(p);
        lineRelation.push_back(relate(p, p));
    }
    Query lines(select, kLinesFrom, d, own);
    // The conditions are streamed in the opposite order to the top level's. This is harmless
    // because each condition carries its own values.
    lines << f.order << f.goods;
    return nest(top.level(kXimuR), lines.level(kXimuGoku, lineRelation));
}

} // namespace

// Combines the date and partner conditions into Filters::order. Because each part starts with "
// and ", the concatenation stays valid, and the params follow in the same order as the text.
Condition &Condition::operator+=(const Condition &other) {
    sql += other.sql;
    params += other.params;
    return *this;
}

// Both the bound day and ghrq are ISO text, so the comparison is textual, and ISO dates sort the
// same way as days do.
Condition dateFrom(const QDate &day) {
    return {QStringLiteral(" and gohu.ghrq >= ?"), {day.toString(Qt::ISODate)}};
}

Condition dateTo(const QDate &day) {
    return {QStringLiteral(" and gohu.ghrq <= ?"), {day.toString(Qt::ISODate)}};
}

Condition partner(Direction direction, qint64 partnerId) {
    return {QStringLiteral(" and gohu.") + partnerIdColumn(direction) + QStringLiteral(" = ?"),
            {partnerId}};
}

Condition category(const QString &name) {
    // The wizard lists categories trimmed; a category stored with blanks around
    // it is still found by its trimmed name.
    return {QStringLiteral(" and trim(goku.lebi) = ?"), {name}};
}

// The name is compared exactly, untrimmed, unlike category(). The goods list the gateway offers
// keeps names as stored.
Condition goods(const QString &name) {
    return {QStringLiteral(" and goku.ximu = ?"), {name}};
}

// The own and partner columns swap with the direction, so partnerIdColumn always returns the other
// one of the pair.
QString ownColumn(Direction direction) {
    return direction == Direction::Purchase ? QStringLiteral("kehu_id") : QStringLiteral("gosh_id");
}

QString partnerIdColumn(Direction direction) {
    return direction == Direction::Purchase ? QStringLiteral("gosh_id") : QStringLiteral("kehu_id");
}

QString partnerNameColumn(Direction direction) {
    return direction == Direction::Purchase ? QStringLiteral("gosh") : QStringLiteral("kehu");
}

// GoodsDetail, and any value outside the listed cases, falls through to the goods detail layout.
QString reportName(Kind kind) {
    switch (kind) {
    case Kind::ByCategory:
        return QStringLiteral("rptGOKU_LEBI");
    case Kind::ByPartner:
        return QStringLiteral("rptGOKU_DAWE");
    case Kind::ByMonth:
        return QStringLiteral("rptGOKU_MONTH");
    case Kind::GoodsDetail:
        break;
    }
    return QStringLiteral("rptXIMU_GOKU");
}

// Same fall-through as reportName(), so the chosen command and the report layout always agree.
LocalDb::ShapeCommand command(Kind kind, Direction direction, qint64 ownFirmId,
                              const Filters &filters) {
    switch (kind) {
    case Kind::ByCategory:
        return byCategory(direction, ownFirmId, filters);
    case Kind::ByPartner:
        return byPartner(direction, ownFirmId, filters);
    case Kind::ByMonth:
        return byMonth(direction, ownFirmId, filters);
    case Kind::GoodsDetail:
        break;
    }
    return goodsDetail(direction, ownFirmId, filters);
}

} // namespace Stats
