// Surveys through their gateway: the firm's list, one survey's texts, saves
// and the portal's refusal of another firm's survey.
#include "cataloguetest.h"
#include "gateways/surveygateway.h"

#include <QTest>

using namespace CatalogueTest;

class TestSurveyGateway : public QObject {
    Q_OBJECT
    Setup setup_;

private slots:
    void init() { QVERIFY(setup_.start()); }
    void cleanup() { setup_.stop(); }

    // The list callback gets each row of the firm's surveys and returns true to keep listing. Two
    // rows are expected because survey 3 belongs to firm 2.
    void theFirmsSurveys() {
        QList<SurveyGateway::Row> rows;
        QVERIFY(SurveyGateway::list([&](const SurveyGateway::Row &r) {
            rows << r;
            return true;
        }));
        QCOMPARE(rows.size(), 2); // not firm 2's
        // The test does not rely on row order, so it looks up the survey with id "2" by searching.
        const auto second =
            std::find_if(rows.cbegin(), rows.cend(), [](const auto &r) { return r.id == u"2"; });
        QVERIFY(second != rows.cend());
        QCOMPARE(second->name, QStringLiteral("您对送货速度是否满意"));
        QCOMPARE(second->level, QStringLiteral("3"));
        QVERIFY(!second->shown);

        const Gateway::Result<std::optional<SurveyGateway::Survey>> survey =
            SurveyGateway::survey(1);
        QVERIFY(survey);
        QCOMPARE(survey.value()->category, QStringLiteral("1"));
        QCOMPARE(survey.value()->number, QStringLiteral("DC001"));
        QCOMPARE(survey.value()->name, QStringLiteral("您最喜欢的图书类别"));
        QCOMPARE(survey.value()->answer, QStringLiteral("谢谢您的参与！"));
        // An unknown id is a successful read with an empty optional, not a failure.
        QVERIFY(!SurveyGateway::survey(99999).value().has_value());
    }

    void savesAndRefusals() {
        const SurveyGateway::Survey survey{QString(), QStringLiteral("DC009"),
                                           QStringLiteral("新调查"), QStringLiteral("谢谢")};
        QString stored;
        // With id 0 the save stores a new survey and hands its portal id to the callback. The test
        // uses that id to read the stored name back.
        QVERIFY(SurveyGateway::save(0, survey, true, [&](const QString &id) {
            stored = id;
            return true;
        }));
        QCOMPARE(setup_.portal->scalar(QStringLiteral("SELECT qust FROM qust WHERE id=?"), {stored})
                     .toString(),
                 QStringLiteral("新调查"));
        // Survey 3 is firm 2's: the portal answers 0, take never hears of it.
        bool taken = false;
        // Saving over another firm's survey must fail as Refused without calling the callback, and
        // the portal row must keep its old text.
        const Gateway::Status refused = SurveyGateway::save(3, survey, true, [&](const QString &) {
            taken = true;
            return true;
        });
        QCOMPARE(refused.failure(), Gateway::Failure::Refused);
        QVERIFY(!taken);
        QCOMPARE(
            setup_.portal->scalar(QStringLiteral("SELECT qust FROM qust WHERE id=3")).toString(),
            QStringLiteral("您常买哪类唱片"));

        // With the portal unreachable, even a read of an existing survey fails as a transfer
        // failure.
        Setup::unreachable();
        QCOMPARE(SurveyGateway::survey(1).failure(), Gateway::Failure::Transfer);
    }
};

QTEST_GUILESS_MAIN(TestSurveyGateway)
#include "tst_surveygateway.moc"
