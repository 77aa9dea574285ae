/*
 * Serves the static information pages from the seed folder, encoded as GBK, and answers two
 * questions about the store: whether the public table list names a table, and how to rewrite each
 * source's address. Each function stands alone and queries the store passed to it.
 */
#include "contentpages.h"

#include "gbkcodec.h"
#include "portalstore.h"
#include "seeder.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>

namespace ContentPages {
namespace {
const QString Prefix = QStringLiteral("info/");
} // namespace

bool isInfoPage(const QString &page) {
    return page.startsWith(Prefix, Qt::CaseInsensitive);
}

PortalResponse infoPage(const QString &page) {
    // Only plain names: no folder, no dots but the one before the extension.
    static const QRegularExpression name(QStringLiteral("^[a-z0-9_-]{1,64}\\.htm$"));
    // The name is lowercased before matching, so "info/ABOUT.HTM" reads about.htm, and the pattern
    // leaves no room for '/' or "..".
    const QString file = page.mid(Prefix.size()).toLower();
    if (!name.match(file).hasMatch()) return Answer::notFound();
    QFile f(Seeder::seedDir() + QStringLiteral("/info/") + file);
    if (!f.open(QIODevice::ReadOnly)) return Answer::notFound();
    const QString text = QString::fromUtf8(f.readAll());
    PortalResponse answer; // 200
    answer.contentType = "text/html; charset=gb2312";
    answer.body = PortalGbk::encode(text);
    return answer;
}

bool isPublicTable(PortalStore &store, const QString &table) {
    QSqlQuery q(store.db());
    q.prepare(
        QStringLiteral("SELECT 1 FROM \"info_fuwu2\" WHERE lower(trim(\"biao\")) = ? LIMIT 1"));
    // Both sides are trimmed and lowercased, so " News " matches a stored "news".
    q.addBindValue(table.trimmed().toLower());
    return q.exec() && q.next();
}

bool pointSourcesAt(PortalStore &store, const QString &root) {
    // Sources with a null or empty page keep their current address.
    return store.exec(QStringLiteral("UPDATE \"info_fuwu\" SET \"wazh\" = ? || \"yemi\" "
                                     "WHERE \"yemi\" IS NOT NULL AND \"yemi\" <> ''"),
                      {root});
}
} // namespace ContentPages
