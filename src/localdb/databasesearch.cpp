#include "localdb/databasesearch.h"

#include "base/apppaths.h"
#include "base/settings.h"
#include "localdb/dbconnection.h"

#include <QDir>

namespace LocalDb {
namespace {
constexpr Settings::TextKey kAddressKey = Settings::Keys::DatabaseAddress;

DatabaseSearch::View &currentView() {
    static DatabaseSearch::View v;
    return v;
}

void say(const QString &text) {
    if (currentView().say) currentView().say(text);
}

void showError(const DbError &e) {
    say(e.text());
}
} // namespace

namespace DatabaseSearch {

void setView(View v) {
    currentView() = std::move(v);
}

const View &view() {
    return currentView();
}

QString findDatabase(const QString &fileName) {
    QString path = Settings::stored(kAddressKey);
    if (!path.isEmpty()) return path;
    for (;;) {
        const View &v = currentView();
        const QString chosen =
            v.chooseFile ? v.chooseFile(QStringLiteral("请查找") + fileName, AppInfo::programDir(),
                                        fileName, QStringLiteral("Access (*.mdb *.MDB)"))
                         : QString();
        if (chosen.isEmpty())
            throw DbError(DbError::Cancelled, QStringLiteral("已取消查找数据库文件"));
        path = chosen.trimmed();
        if (path.endsWith(fileName, Qt::CaseInsensitive)) break;
        say(QStringLiteral("不存在与 DATA.MDB 符合的文件名"));
    }
    say(path);
    Settings::set(kAddressKey, path);
    return path;
}

std::optional<DbError> open(DbConnection &connection, const QString &fileName) {
    using Status = DbConnection::OpenStatus;
    // The program's folder: a missing file is searched for without a word.
    Status status = connection.open(QDir(AppInfo::programDir()).filePath(fileName));
    if (status == Status::Open) return std::nullopt;
    if (status == Status::Failed) {
        showError(connection.openError());
        return connection.openError();
    }
    if (status == Status::Unusable) showError(connection.openError());

    // The last search's choice, then the dialog until a usable file is chosen.
    for (;;) {
        const bool fromSetting = !Settings::stored(kAddressKey).isEmpty();
        const QString path = findDatabase(fileName);
        status = connection.open(path);
        if (status == Status::Open) return std::nullopt;
        if (status == Status::Failed) {
            showError(connection.openError());
            return connection.openError();
        }
        Settings::remove(kAddressKey);
        // A kept path whose file has gone is dropped silently; a chosen file that does not
        // open is reported before the dialog comes back.
        if (!(fromSetting && status == Status::Missing)) showError(connection.openError());
    }
}

} // namespace DatabaseSearch
} // namespace LocalDb
