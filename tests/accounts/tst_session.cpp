// The session object: what the login, a failed attempt, a cancel and a reset
// write, and which of its signals tell listeners about it.
#include "base/session.h"

#include <QTest>

class TestSession : public QObject {
    Q_OBJECT

    // Signals seen, in order: "in", "out", "member".
    QStringList seen_;
    QList<QMetaObject::Connection> connections_;

    void localLogin(int firmId, const QString &no) {
        session().setLocalMember(firmId * 10, firmId, no, QStringLiteral("公司") + no);
        session().logIn(Session::LocalLogin, true);
    }

private slots:
    void init() {
        session().reset();
        seen_.clear();
        connections_ << connect(&session(), &Session::loggedIn, this, [this] { seen_ << "in"; })
                     << connect(&session(), &Session::loggedOut, this, [this] { seen_ << "out"; })
                     << connect(&session(), &Session::memberChanged, this,
                                [this] { seen_ << "member"; });
    }
    void cleanup() {
        for (const auto &c : std::as_const(connections_))
            disconnect(c);
        connections_.clear();
    }

    // Lists kept for a member go when another member logs in, not when the
    // same one logs in again, and a failed attempt in between changes nothing.
    void memberChangesOnlyForAnotherMember() {
        localLogin(501, "s501");
        QCOMPARE(seen_, (QStringList{"member", "in"}));
        QVERIFY(session().LoggedIn);
        QCOMPARE(session().LoginMode, int(Session::LocalLogin));

        seen_.clear();
        session().loginFailed();
        QCOMPARE(seen_, QStringList{"out"});
        localLogin(501, "s501");
        QCOMPARE(seen_, (QStringList{"out", "in"}));

        seen_.clear();
        localLogin(502, "s502");
        QCOMPARE(seen_, (QStringList{"member", "in"}));
        // The same number under another portal id is another member.
        seen_.clear();
        localLogin(503, "s502");
        QCOMPARE(seen_, (QStringList{"member", "in"}));
    }

    // The local id is kept only when a local account matched this login.
    void localIdFollowsTheMatch() {
        session().setLocalMember(7, 70, "s70", "七");
        session().logIn(Session::PortalLogin, true);
        QCOMPARE(session().OwnLocalId, 7);
        session().setPortalMember({71, "s71", "七一", 1, 4, "书", 2});
        session().logIn(Session::PortalLogin, false);
        QCOMPARE(session().OwnLocalId, 0);
        QCOMPARE(session().OwnFirmId, 71);
        QCOMPARE(session().OwnUserNo, QStringLiteral("s71"));
        QCOMPARE(session().OwnFirmName, QStringLiteral("七一"));
        QCOMPARE(session().FetchMode, 1);
        QCOMPARE(session().OwnTradeId, 4);
        QCOMPARE(session().OwnTradeName, QStringLiteral("书"));
        QCOMPARE(session().MemberLevel, 2);
        // A local account after a portal member: its level is the free one.
        session().setLocalMember(8, 80, "s80", "八");
        QCOMPARE(session().MemberLevel, 0);
        QCOMPARE(session().OwnTradeId, 4); // the portal's values are not touched
    }

    // A cancel keeps the member and the mode; a failed attempt drops the mode;
    // a reset also the firm. Leaving is announced once, only when logged in.
    void leaving_data() {
        QTest::addColumn<int>("how"); // 0 cancel, 1 failed attempt, 2 reset
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("firm");
        QTest::newRow("cancel") << 0 << int(Session::PortalLogin) << 601;
        QTest::newRow("failed attempt") << 1 << int(Session::NoLogin) << 601;
        QTest::newRow("reset") << 2 << int(Session::NoLogin) << 0;
    }
    void leaving() {
        QFETCH(int, how);
        QFETCH(int, mode);
        QFETCH(int, firm);
        session().setLocalMember(1, 601, "s601", "六");
        session().logIn(Session::PortalLogin, true);
        auto leave = [how] {
            if (how == 0) session().logOut();
            if (how == 1) session().loginFailed();
            if (how == 2) session().reset();
        };
        seen_.clear();
        leave();
        QVERIFY(!session().LoggedIn);
        QCOMPARE(session().LoginMode, mode);
        QCOMPARE(session().OwnFirmId, firm);
        QCOMPARE(seen_, QStringList{"out"});
        leave();
        QCOMPARE(seen_, QStringList{"out"});
    }

    void fetchModeAndRefusal() {
        session().setFetchMode(1);
        QCOMPARE(session().FetchMode, 1);
        session().setLocalMember(1, 9, "s9", "九");
        session().clearFirm();
        QCOMPARE(session().OwnFirmId, 0);
        QCOMPARE(session().OwnUserNo, QStringLiteral("s9"));
        QVERIFY(seen_.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
