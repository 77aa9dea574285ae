#include "testenv.h"

#include "apppaths.h"
#include "filedialogs.h"
#include "forms.h"
#include "globals.h"
#include "msgbox.h"
#include "peerprotocol.h"
#include "qttranslations.h"
#include "registerall.h"
#include "settingsstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>

namespace TestEnv {
void init() {
    QCoreApplication::setApplicationName(QStringLiteral("portal-client"));
    QCoreApplication::setOrganizationName(QStringLiteral("portal-client"));
    // Dates and numbers as the program shows them, whatever the test machine's locale.
    QtTranslations::useChineseLocale();
    MsgBox::setScripted(true);
    FileDialogs::setScripted(true);
    // A message window loaded by a test listens on a free loopback port, so
    // tests never take port 8088 or listen beyond this machine.
    Messaging::PeerBind = PeerEndpoint{QHostAddress(QHostAddress::LocalHost), 0};
    static bool registered = false;
    if (!registered) {
        registerAllForms();
        registered = true;
    }
    resetState();
}

void resetState() {
    Member::OwnFirmId = 0;
    Member::OwnLocalId = 0;
    Member::OwnUserNo.clear();
    Member::OwnFirmName.clear();
    Member::OwnTradeId = 0;
    Member::OwnTradeName.clear();
    Member::MemberLevel = 0;
    Member::LoggedIn = false;
    Member::LoginMode = 0;
    Member::FetchMode = 0;
    Config::WebRoot.clear();
    Config::AccessType = 0;
    Config::Proxy.clear();
    Config::AutoDial = 0;
    Config::AutoPeerFlag = 0;
    Config::PageSize = 0;
    Config::ViewPict = 0;
    for (const char *key : {"WebServer", "AccessType", "Proxy", "Unicode", "AutoDial", "AutoPeer",
                            "PageSize", "ViewPict", "dbAddress"})
        SettingsStore::remove(QString::fromLatin1(key));
    MsgBox::clearLog();
    FileDialogs::clearLog();
}

void unloadForms() {
    for (const QString &name : Forms::loadedNames())
        Forms::unload(name);
    QCoreApplication::processEvents();
}

QString binDir() {
    const QString env = qEnvironmentVariable("CLIENT_BIN_DIR");
    return env.isEmpty() ? QCoreApplication::applicationDirPath() : env;
}

QString databaseTemplate() {
    const QString env = qEnvironmentVariable("CLIENT_DB_TEMPLATE");
    return env.isEmpty() ? QDir(binDir()).filePath(QStringLiteral("../data/DATA.MDB")) : env;
}

QString sourceDir() {
    return qEnvironmentVariable("CLIENT_SOURCE_DIR");
}
} // namespace TestEnv

TempProgramDir::TempProgramDir(bool withDatabase, bool withHelp) {
    if (withDatabase) QFile::copy(TestEnv::databaseTemplate(), databasePath());
    if (withHelp)
        QFile::copy(QDir(TestEnv::binDir()).filePath(QStringLiteral("help.chm")),
                    dir_.filePath(QStringLiteral("help.chm")));
    QFile::setPermissions(databasePath(), QFile::ReadOwner | QFile::WriteOwner);
    AppInfo::setProgramDir(dir_.path());
}

TempProgramDir::~TempProgramDir() {
    AppInfo::setProgramDir(QString());
}

QString TempProgramDir::databasePath() const {
    return dir_.filePath(QStringLiteral("DATA.MDB"));
}
