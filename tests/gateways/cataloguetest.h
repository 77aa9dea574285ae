#pragma once
// What the catalogue and content gateway tests share: the real emulator with
// its seed data, a temporary DATA.MDB, the demo member signed in through the
// client's own transfer (so the write pages see its session), and the
// emulator's log of one page.
#include "base/config.h"
#include "base/session.h"
#include "emulatorfixture.h"
#include "sessionwriter.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

namespace CatalogueTest {

inline const QString kFirm = QStringLiteral("凯瑞达演示书店");
constexpr int kLocalId = 7;

struct Setup {
    std::unique_ptr<EmulatorFixture> portal;
    std::unique_ptr<TempProgramDir> program;

    // A fresh emulator and DATA.MDB, the demo member signed in.
    bool start() {
        QCoreApplication::setApplicationName(QStringLiteral("portal-client"));
        QCoreApplication::setOrganizationName(QStringLiteral("portal-client"));
        TestEnv::resetState();
        portal = std::make_unique<EmulatorFixture>();
        if (!portal->isRunning()) return false;
        program = std::make_unique<TempProgramDir>(true, false);
        Config::WebRoot = portal->webRoot();
        testSession().FetchMode = 2;
        testSession().OwnFirmId = EmulatorFixture::DemoId;
        testSession().OwnFirmName = kFirm;
        testSession().OwnTradeId = 3;
        testSession().OwnTradeName = QStringLiteral("图书出版");
        testSession().OwnLocalId = kLocalId;
        testSession().MemberLevel = 2;
        testSession().LoginMode = 1;
        testSession().LoggedIn = true;
        if (!portal->logInClient(QString::fromLatin1(EmulatorFixture::DemoNumber),
                                 QString::fromLatin1(EmulatorFixture::DemoPassword)))
            return false;
        portal->clearRequests();
        return true;
    }
    void stop() {
        program.reset();
        portal.reset();
    }
    // The requests to page (its path after the web root), as log lines.
    QStringList lines(const QString &page, const QString &method = QStringLiteral("GET")) const {
        QStringList out;
        for (const RequestLogEntry &e : portal->requestsTo(page))
            if (e.method == method) out << e.line();
        return out;
    }
    // A closed port: every read fails as a transfer would.
    static void unreachable() { Config::WebRoot = QStringLiteral("HTTP://127.0.0.1:9/"); }
};

} // namespace CatalogueTest
