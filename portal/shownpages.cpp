/*
 * Serves pages for a browser control. Pictures are read from files under the data folder and typed
 * by their contents. The help page is built from the help table as a tree of headings. A member's
 * preview page combines a qyxx record with its first listed goods. Every database text is passed
 * through Answer::shownText before it enters the HTML.
 */
#include "shownpages.h"

#include "fieldvalue.h"
#include "portalstore.h"
#include "seedresources.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include <algorithm>
#include <functional>

namespace {
QByteArray imageType(const QByteArray &bytes) {
    // The type is read from the leading bytes and not from the file's extension. An unknown start
    // gives an empty type, so picture tries the next extension.
    if (bytes.startsWith("\x89PNG")) return "image/png";
    if (bytes.startsWith("\xFF\xD8")) return "image/jpeg";
    if (bytes.startsWith("GIF8")) return "image/gif";
    if (bytes.startsWith("BM")) return "image/bmp";
    return QByteArray();
}

PortalResponse placeholder() {
    // The fallback for every picture that is missing or not recognised is answered as a 200 PNG.
    QFile f(SeedResources::root() + QStringLiteral("/placeholder.png"));
    f.open(QIODevice::ReadOnly);
    return PortalResponse{200, "image/png", f.readAll(), {}, {}};
}
} // namespace

QString ShownPages::picturesDir(const QString &dataDir) {
    return QDir(dataDir).filePath(QStringLiteral("pictures"));
}

PortalResponse ShownPages::picture(const QString &table, const ParamList &params) {
    const auto id =
        FieldValue::integer(paramValue(params, u"id").value_or(QString()).trimmed(), 0, 2147483647);
    if (!id) return Answer::badRequest(QStringLiteral("id not understood"));
    // Table and id are checked names and numbers: no other path can be built.
    const QDir dir(QDir(picturesDir(store_.dataDir())).filePath(table));
    // Extensions are tried in this order, and the first file that opens and holds a known image is
    // the one answered.
    for (const char *ext : {"png", "jpg", "jpeg", "gif", "bmp"}) {
        QFile f(dir.filePath(QStringLiteral("%1.%2").arg(*id).arg(QLatin1String(ext))));
        if (!f.open(QIODevice::ReadOnly)) continue;
        // At most 8 MiB (8 × 1024 × 1024 bytes) is read and answered.
        const QByteArray bytes = f.read(8 * 1024 * 1024);
        const QByteArray type = imageType(bytes);
        if (!type.isEmpty()) return PortalResponse{200, type, bytes, {}, {}};
    }
    return placeholder();
}

PortalResponse ShownPages::recordPicture(const ParamList &params) {
    // The name is trimmed and lower-cased, so " XIMU" matches "ximu". Any other name answers not
    // found.
    const QString table = paramValue(params, u"stable").value_or(QString()).trimmed().toLower();
    if (table != u"ximu" && table != u"mumu" && table != u"fuwu" && table != u"tupi")
        return Answer::notFound();
    return picture(table, params);
}

PortalResponse ShownPages::memberPicture(const ParamList &params) {
    return picture(QStringLiteral("qyxx"), params);
}

PortalResponse ShownPages::help() {
    QSqlQuery q(store_.db());
    QString body = QStringLiteral("<h2>凯瑞达电子商务平台帮助</h2>\n");
    // If the query fails, the page still shows its heading, with no topics.
    if (!q.exec(QStringLiteral("SELECT id, help_no, help, p_id FROM help ORDER BY p_id, id")))
        return Answer::htmlPage(QStringLiteral("帮助"), body);
    struct Topic {
        qint64 id, parent;
        QString title, text;
    };
    QList<Topic> topics;
    while (q.next())
        topics.append({q.value(0).toLongLong(), q.value(3).toLongLong(), q.value(1).toString(),
                       q.value(2).toString()});
    // Every level under its parent, in id order; titles as headings by depth.
    std::function<void(qint64, int)> addLevel = [&](qint64 parent, int depth) {
        // Depth 7 returns at once, so at most seven levels are shown.
        if (depth > 6) return; // a cycle in p_id goes no deeper
        // Each level scans every topic, so the work grows with topics times levels.
        for (const Topic &t : std::as_const(topics)) {
            if (t.parent != parent) continue;
            // Depth 0 gives h3 and depth 1 gives h4; depth 3 and below all stay at h6.
            const QString h = QStringLiteral("h%1").arg(std::min(depth + 3, 6));
            body += u'<' + h + u'>' + Answer::shownText(t.title) + QStringLiteral("</") + h +
                    QStringLiteral(">\n<p>") + Answer::shownText(t.text) + QStringLiteral("</p>\n");
            addLevel(t.id, depth + 1);
        }
    };
    addLevel(0, 0);
    return Answer::htmlPage(QStringLiteral("帮助"), body);
}

PortalResponse ShownPages::preview(const ParamList &params) {
    const QString number = paramValue(params, u"stuserno").value_or(QString()).trimmed();
    QSqlQuery q(store_.db());
    q.prepare(QStringLiteral("SELECT id, qiye, dizh, dihu, email, jish FROM qyxx "
                             "WHERE user_no = ? ORDER BY id LIMIT 1"));
    q.addBindValue(number);
    // An empty number, a failed query or no matching row all give the same fixed page.
    if (number.isEmpty() || !q.exec() || !q.next())
        return Answer::htmlPage(QStringLiteral("会员主页"),
                                QStringLiteral("<p>没有这个会员。</p>"));
    const qint64 id = q.value(0).toLongLong();
    const QString firm = Answer::shownText(q.value(1).toString());
    // The member's picture, as the portal shows it on the member's page.
    QString body =
        QStringLiteral("<h2>") + firm +
        QStringLiteral("</h2>\n<p><img src=\"/_vti_login/_vti_image.asp?id=%1\"></p>\n").arg(id) +
        QStringLiteral("<p>地址：") + Answer::shownText(q.value(2).toString()) +
        QStringLiteral("<br>电话：") + Answer::shownText(q.value(3).toString()) +
        QStringLiteral("<br>邮箱：") + Answer::shownText(q.value(4).toString()) +
        QStringLiteral("</p>\n<p>") + Answer::shownText(q.value(5).toString()) +
        QStringLiteral("</p>\n");
    QSqlQuery goods(store_.db());
    goods.prepare(QStringLiteral("SELECT ximu_no, ximu, jigex FROM ximu WHERE qiye_id = ? AND "
                                 "noth = 1 ORDER BY id LIMIT 100"));
    goods.addBindValue(id);
    if (goods.exec()) {
        body += QStringLiteral("<h3>商品</h3>\n<table border=\"1\">\n");
        while (goods.next()) {
            body += QStringLiteral("<tr><td>") + Answer::shownText(goods.value(0).toString()) +
                    QStringLiteral("</td><td>") + Answer::shownText(goods.value(1).toString()) +
                    QStringLiteral("</td><td>") + goods.value(2).toString() +
                    QStringLiteral("</td></tr>\n");
        }
        body += QStringLiteral("</table>\n");
    }
    return Answer::htmlPage(firm, body);
}
