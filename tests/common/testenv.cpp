/*
 * Carries out the common test set-up. init names the application, fixes the locale, runs the
 * registered one-time set-ups once and then resets state. resetState clears the session, Config
 * and the stored settings, then runs each registered reset. The rest finds the built program, the
 * database template and the source tree from environment variables, makes a copy of a database's
 * bytes with one index page overwritten, and supplies TempProgramDir, which is the program's
 * folder for as long as it lives.
 */
#include "testenv.h"

#include "base/apppaths.h"
#include "base/config.h"
#include "base/qttranslations.h"
#include "base/session.h"
#include "base/settings.h"
#include "sessionwriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace TestEnv {
namespace {
// One entry added by addSetUp; either function may be empty and is then skipped.
struct SetUp {
    std::function<void()> init;
    std::function<void()> reset;
};
// The list is a function-local static, so set-ups added from another file's static initialiser
// find it already built, whatever the order in which files are initialised.
QList<SetUp> &setUps() {
    static QList<SetUp> list;
    return list;
}
} // namespace

void addSetUp(std::function<void()> init, std::function<void()> reset) {
    setUps().append({std::move(init), std::move(reset)});
}

void init() {
    QCoreApplication::setApplicationName(QStringLiteral("portal-client"));
    QCoreApplication::setOrganizationName(QStringLiteral("portal-client"));
    // Dates and numbers as the program shows them, whatever the test machine's locale.
    QtTranslations::useChineseLocale();
    // The registered inits run only on the first call; later calls still set the names and locale
    // and reset state.
    static bool done = false;
    if (!done) {
        for (const SetUp &s : setUps())
            if (s.init) s.init();
        done = true;
    }
    resetState();
}

// Clears every session and Config field the portal helpers write, then removes the stored settings
// for the same values so none carries over into the next test.
void resetState() {
    testSession().OwnFirmId = 0;
    testSession().OwnLocalId = 0;
    testSession().OwnUserNo.clear();
    testSession().OwnFirmName.clear();
    testSession().OwnTradeId = 0;
    testSession().OwnTradeName.clear();
    testSession().MemberLevel = 0;
    testSession().LoggedIn = false;
    testSession().LoginMode = 0;
    testSession().FetchMode = 0;
    Config::WebRoot.clear();
    Config::AccessType = 0;
    Config::Proxy.clear();
    Config::AutoDial = 0;
    Config::AutoPeerFlag = 0;
    Config::PageSize = 0;
    Config::ViewPict = 0;
    using namespace Settings::Keys;
    for (Settings::TextKey key : {WebServer, Proxy, DatabaseAddress})
        Settings::remove(key);
    for (Settings::NumberKey key : {AccessType, FetchMode, AutoDial, AutoPeer, PageSize, ViewPict})
        Settings::remove(key);
    // The registered resets run after the built-in clearing, in the order they were added.
    for (const SetUp &s : setUps())
        if (s.reset) s.reset();
}

QString binDir() {
    // An unset or empty variable falls back to the folder of the running test executable.
    const QString env = qEnvironmentVariable("CLIENT_BIN_DIR");
    return env.isEmpty() ? QCoreApplication::applicationDirPath() : env;
}

QString databaseTemplate() {
    const QString env = qEnvironmentVariable("CLIENT_DB_TEMPLATE");
    // Without the variable the template sits beside the bin folder's parent, e.g. /build/bin gives
    // /build/bin/../data/DATA.MDB.
    return env.isEmpty() ? QDir(binDir()).filePath(QStringLiteral("../data/DATA.MDB")) : env;
}

QByteArray withDamagedIndex(const QString &path) {
    int rootPage = 0, pageSize = 0;
    {
        // A named connection keeps this read-only look apart from the default connection. The
        // block ends before removeDatabase so that no QSqlDatabase copy is still alive when the
        // connection is removed.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("damage"));
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(
                QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'XIMU_QIYE_ID'"));
            if (q.next()) rootPage = q.value(0).toInt();
            q.exec(QStringLiteral("PRAGMA page_size"));
            if (q.next()) pageSize = q.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("damage"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes = file.readAll();
    // Page 1 holds the header and schema, so a root page below 2 is refused, as is a page past the
    // end of the file. A database that did not open leaves rootPage at 0 and also gives an empty
    // result.
    if (rootPage < 2 || pageSize <= 0 || qsizetype(rootPage) * pageSize > bytes.size()) return {};
    for (int i = 0; i < pageSize; ++i)
        bytes[qsizetype(rootPage - 1) * pageSize + i] = char((i * 31 + 7) % 253);
    return bytes;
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
    // QFile::copy carries the source's permissions over, so a read-only template would give a
    // read-only database; this makes it owner read-write.
    QFile::setPermissions(databasePath(), QFile::ReadOwner | QFile::WriteOwner);
    AppInfo::setProgramDir(dir_.path());
}

TempProgramDir::~TempProgramDir() {
    // This runs before dir_ is destroyed, because members are destroyed after the destructor body,
    // so the program never points at a folder that is already gone.
    AppInfo::setProgramDir(QString());
}

QString TempProgramDir::databasePath() const {
    return dir_.filePath(QStringLiteral("DATA.MDB"));
}
