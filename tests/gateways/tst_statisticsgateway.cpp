// The order statistics through their gateway on a temporary DATA.MDB holding
// local order copies: the partner, category and goods lists of each
// direction, the levels a report binds, and a database error as a value.
#include "base/session.h"
#include "gateways/statisticsgateway.h"
#include "localdb/getdata.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

using Gateway::Failure;
using Stats::Direction;

namespace {
constexpr qint64 Own = 100;

// One local order copy with its lines (goods id, name, category, quantity, amount).
void addOrder(GetData &db, qint64 portalId, const QVariant &goshId, const QVariant &gosh,
              qint64 kehuId, const QString &kehu, const QString &date,
              const QList<std::tuple<int, QString, QString, double, double>> &lines) {
    db.DBExec(QStringLiteral("INSERT INTO GOHU (R_ID, gosh_id, gosh, kehu_id, kehu, GOHU_NO, GHRQ) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?)"),
              {portalId, goshId, gosh, kehuId, kehu, QStringLiteral("G-%1").arg(portalId), date});
    const qint64 header =
        db.GetGOHU(QStringLiteral("SELECT id FROM GOHU WHERE R_ID = ?"), {portalId})
            ->value(QStringLiteral("id"))
            .toLongLong();
    for (const auto &[id, name, category, quantity, amount] : lines)
        db.DBExec(QStringLiteral("INSERT INTO GOKU (R_ID, GOHU_ID, XIMU_ID, XIMU, LEBI, SHLI, "
                                 "JINE, YNSH, BAXI, LING) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?)"),
                  {portalId, header, id, name, category, quantity, amount, amount, quantity});
}

QStringList sorted(QStringList list) {
    list.sort();
    return list;
}
} // namespace

class TstStatisticsGateway : public QObject {
    Q_OBJECT
    std::unique_ptr<TempProgramDir> program_;

private slots:
    void initTestCase() {
        QCoreApplication::setApplicationName(QStringLiteral("portal-client"));
        QCoreApplication::setOrganizationName(QStringLiteral("portal-client"));
    }
    // The member buys from 甲 (200) twice and from " 乙 " (300), sells to 丙
    // (400); one order is between two other firms.
    void init() {
        TestEnv::resetState();
        program_ = std::make_unique<TempProgramDir>(true, false);
        GetData db;
        addOrder(db, 1, 200, QStringLiteral("甲"), Own, QStringLiteral("本公司"),
                 QStringLiteral("2003-05-03"),
                 {{11, QStringLiteral("钢笔"), QStringLiteral("文具"), 10, 50},
                  {12, QStringLiteral("铅笔"), QStringLiteral(" 文具 "), 20, 20}});
        addOrder(db, 2, 200, QStringLiteral("甲"), Own, QStringLiteral("本公司"),
                 QStringLiteral("2003-06-20"),
                 {{11, QStringLiteral("钢笔"), QStringLiteral("文具"), -3, -15}});
        addOrder(db, 3, 300, QStringLiteral(" 乙 "), Own, QStringLiteral("本公司"),
                 QStringLiteral("2003-10-08"),
                 {{31, QStringLiteral("O'Neil词典"), QStringLiteral("图书"), 1, 99.5}});
        addOrder(db, 4, Own, QStringLiteral("本公司"), 400, QStringLiteral("丙"),
                 QStringLiteral("2003-05-10"),
                 {{51, QStringLiteral("台灯"), QStringLiteral("灯具"), 2, 160}});
        addOrder(db, 5, 600, QStringLiteral("戊"), 700, QStringLiteral("己"),
                 QStringLiteral("2003-05-05"),
                 {{61, QStringLiteral("外部"), QStringLiteral("外部类"), 9, 81}});
    }
    void cleanup() { program_.reset(); }

    void listsOfEachDirection() {
        const auto suppliers = StatisticsGateway::partners(Direction::Purchase, Own);
        QVERIFY(suppliers);
        QStringList names;
        for (const StatisticsGateway::Partner &p : suppliers.value())
            names << QStringLiteral("%1=%2").arg(p.id).arg(p.name);
        QCOMPARE(sorted(names), (QStringList{"200=甲", "300=乙"})); // each once, trimmed
        const auto customers = StatisticsGateway::partners(Direction::Sales, Own);
        QVERIFY(customers);
        QCOMPARE(customers->size(), 1);
        QCOMPARE(customers->first().id, 400);

        const auto categories = StatisticsGateway::categories(Direction::Purchase, Own);
        QVERIFY(categories);
        QVERIFY(categories->contains(QStringLiteral("图书")));
        QVERIFY(!categories->contains(QStringLiteral("灯具")));
        QVERIFY(!categories->contains(QStringLiteral("外部类")));
        // A category stored with blanks is compared trimmed: both pens.
        const auto goods =
            StatisticsGateway::goods(Direction::Purchase, Own, QStringLiteral("文具"));
        QVERIFY(goods);
        QCOMPARE(sorted(goods.value()), (QStringList{"钢笔", "铅笔"}));
        // A name with a quote is a value, not SQL.
        const auto none =
            StatisticsGateway::goods(Direction::Purchase, Own, QStringLiteral("x' OR '1'='1"));
        QVERIFY(none);
        QVERIFY(none->isEmpty());
    }

    // The report of a kind binds its outer level, its goods and their lines.
    void reportLevels() {
        Stats::Filters filters;
        filters.order += Stats::dateFrom(QDate(2003, 5, 1));
        filters.order += Stats::dateTo(QDate(2003, 6, 30));
        const auto data =
            StatisticsGateway::report(Stats::Kind::ByPartner, Direction::Purchase, Own, filters);
        QVERIFY(data);
        const Report::DataPtr top = data.value();
        QCOMPARE(top->rowCount(), 1); // 甲 only: 乙's order is outside the dates
        QCOMPARE(top->value(0, top->fieldIndex(QStringLiteral("dawe"))).toString(),
                 QStringLiteral("甲"));
        const auto goods = top->chapter(0, QStringLiteral("Cmdgoku_gosh_ximu"));
        QVERIFY(goods);
        QCOMPARE(goods->rowCount(), 2);
        const auto lines = goods->chapter(0, QStringLiteral("CmdGoku_gosh_ximu_Goku"));
        QVERIFY(lines);
        double quantity = 0;
        for (int r = 0; r < lines->rowCount(); ++r)
            quantity += lines->value(r, lines->fieldIndex(QStringLiteral("shli"))).toDouble();
        QCOMPARE(quantity, 7.0); // 10 bought, 3 returned

        filters.order += Stats::partner(Direction::Purchase, 300);
        const auto empty =
            StatisticsGateway::report(Stats::Kind::ByPartner, Direction::Purchase, Own, filters);
        QVERIFY(empty);
        QCOMPARE(empty.value()->rowCount(), 0);
    }

    // A partner stored without a name is reported with its id.
    void partnerWithoutName() {
        {
            GetData db;
            addOrder(db, 9, QVariant(), QVariant(), Own, QStringLiteral("本公司"),
                     QStringLiteral("2003-07-01"), {});
        }
        const auto partners = StatisticsGateway::partners(Direction::Purchase, Own);
        QVERIFY(!partners);
        QCOMPARE(partners.failure(), Failure::LocalDb);
        QVERIFY2(partners.status().detail().startsWith(
                     QString::number(StatisticsGateway::NullName) + QStringLiteral(": ")),
                 qPrintable(partners.status().detail()));
        // The other lists do not depend on partner names.
        QVERIFY(StatisticsGateway::categories(Direction::Purchase, Own));
    }
};

QTEST_GUILESS_MAIN(TstStatisticsGateway)
#include "tst_statisticsgateway.moc"
