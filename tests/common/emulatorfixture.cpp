/*
 * Runs a PortalEmulator on a dedicated thread, starting and destroying it through blocking queued
 * calls on an anchor object moved to that thread. Tests get two ways in: SQL against the
 * emulator's portal.sqlite through a per-fixture connection on the calling thread, and HTTP get()
 * and post(). Those calls wait in a local event loop and carry a session cookie that the fixture
 * keeps. login() and logInClient() both sign members in through the portal's login page, the first
 * for the fixture's own requests and the second for the client's transfer control. table() parses
 * the rows of a data answer.
 */
#include "emulatorfixture.h"
#ifdef HAVE_PORTAL_CORE
#include "gbkcodec.h"
#include "passwords.h"
#include "portalemulator.h"
#include "portalstore.h"
#include "sessionstore.h"
#include "base/transfercontrol.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {
// Numbers each fixture's SQL connection name, so fixtures alive at once or in turn never share a
// Qt connection.
QAtomicInt fixtureCounter;
}

namespace {
PortalEmulator::Options seeded(bool seed) {
    PortalEmulator::Options options;
    options.seed = seed;
    return options;
}
} // namespace

EmulatorFixture::EmulatorFixture(bool seed) : EmulatorFixture(seeded(seed)) {}

EmulatorFixture::EmulatorFixture(PortalEmulator::Options options)
    : connection_(QStringLiteral("emulator-fixture-%1").arg(fixtureCounter.fetchAndAddOrdered(1))) {
    thread_.setObjectName(QStringLiteral("portal-emulator"));
    thread_.start();
    // The anchor only gives invokeMethod a receiver living on the emulator thread, so that the
    // emulator is created, run and deleted there.
    anchor_ = new QObject;
    anchor_->moveToThread(&thread_);
    options.dataDir = dir_.path();
    // Blocking: the constructor returns only after start() has run, so port_, log_ and error_ are
    // set for the caller. A failed start leaves port_ at 0 and isRunning() false.
    QMetaObject::invokeMethod(
        anchor_,
        [this, options] {
            emulator_ = new PortalEmulator;
            if (emulator_->start(options, &error_)) {
                port_ = emulator_->port();
                log_ = &emulator_->log();
            }
        },
        Qt::BlockingQueuedConnection);
    // The seeded members' passwords are stored at the full interactive cost
    // (64 MiB a check); every login of a test would pay it, which under the
    // sanitizers and a parallel run takes seconds. The fixture stores the
    // same passwords at the least cost: logins behave the same.
    if (port_ != 0 && options.seed) {
        // Overwrites the two seeded members' stored hashes with minimum-cost hashes of the same
        // passwords, through the fixture's own SQL connection.
        for (const auto &[number, password] :
             {std::pair{DemoNumber, DemoPassword}, std::pair{"10002", "test456"}})
            exec(QStringLiteral("UPDATE qyxx SET user_pass = ? WHERE user_no = ?"),
                 {Passwords::hash(QString::fromLatin1(password), Passwords::Cost::Minimum),
                  QString::fromLatin1(number)});
    }
}

// The SQL connection goes first, its handle scoped out before removeDatabase. The emulator and
// anchor are then deleted on their own thread, and only after that is the thread stopped.
EmulatorFixture::~EmulatorFixture() {
    {
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
    QMetaObject::invokeMethod(
        anchor_,
        [this] {
            delete emulator_;
            emulator_ = nullptr;
            delete anchor_;
            anchor_ = nullptr;
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

QString EmulatorFixture::webServer() const {
    return QStringLiteral("127.0.0.1:") + QString::number(port_);
}

QString EmulatorFixture::webRoot() const {
    return QStringLiteral("HTTP://") + webServer() + u'/';
}

// Empty until the emulator has started, since log_ is set only on a successful start.
QList<RequestLogEntry> EmulatorFixture::requests() const {
    return log_ ? log_->entries() : QList<RequestLogEntry>();
}

// Compares whole page names ignoring case and keeps the log's order.
QList<RequestLogEntry> EmulatorFixture::requestsTo(const QString &page) const {
    QList<RequestLogEntry> out;
    for (const RequestLogEntry &e : requests()) {
        if (e.page.compare(page, Qt::CaseInsensitive) == 0) out << e;
    }
    return out;
}

void EmulatorFixture::clearRequests() {
    if (log_) log_->clear();
}

// Adds the named connection on first use and reopens it if it is closed. ok is false when prepare
// or exec fails, and the failing SQL is then logged. The busy timeout lets a check wait up to 5 s
// while the emulator holds a write lock.
static QSqlQuery runQuery(const QString &connection, const QString &dataDir, const QString &sql,
                          const QVariantList &binds, bool *ok) {
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    if (!db.isValid()) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(QDir(dataDir).filePath(QStringLiteral("portal.sqlite")));
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    }
    if (!db.isOpen()) db.open();
    QSqlQuery q(db);
    *ok = q.prepare(sql);
    for (const QVariant &v : binds)
        q.addBindValue(v);
    *ok = *ok && q.exec();
    if (!*ok)
        qWarning("fixture SQL failed: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return q;
}

// An invalid QVariant means the query failed or returned no row; countRows relies on that.
QVariant EmulatorFixture::scalar(const QString &sql, const QVariantList &binds) const {
    bool ok = false;
    QSqlQuery q = runQuery(connection_, dataDir(), sql, binds, &ok);
    return ok && q.next() ? q.value(0) : QVariant();
}

// Row width comes from the result's record, so each row holds every selected column in order.
QList<QVariantList> EmulatorFixture::rows(const QString &sql, const QVariantList &binds) const {
    bool ok = false;
    QSqlQuery q = runQuery(connection_, dataDir(), sql, binds, &ok);
    QList<QVariantList> out;
    while (ok && q.next()) {
        QVariantList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << q.value(i);
        out << row;
    }
    return out;
}

bool EmulatorFixture::exec(const QString &sql, const QVariantList &binds) const {
    bool ok = false;
    runQuery(connection_, dataDir(), sql, binds, &ok);
    return ok;
}

qint64 EmulatorFixture::countRows(const QString &table, const QString &where,
                                  const QVariantList &binds) const {
    // The table name is quoted as an identifier, while where is pasted in as SQL text with binds
    // matched to its placeholders. Example: countRows("qyxx", "user_no = ?", {"10001"}) runs
    // SELECT COUNT(*) FROM "qyxx" WHERE user_no = ?.
    QString sql = QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table);
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
    const QVariant v = scalar(sql, binds);
    // -1 tells a failed query apart from a count of 0.
    return v.isValid() ? v.toLongLong() : -1;
}

qint64 EmulatorFixture::addMember(const QString &number, const QString &password,
                                  const QString &firm, int tradeId, int level,
                                  int fetchMode) const {
    // The next id is one past the highest, or 1 for an empty table; with ids 1 and 2 present, the
    // new member gets 3.
    const qint64 id =
        scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) + 1 FROM qyxx")).toLongLong();
    // The trade name is copied from the haye row. An unknown tradeId gives an invalid QVariant,
    // which toString() turns into an empty name.
    const QString trade =
        scalar(QStringLiteral("SELECT haye FROM haye WHERE id = ?"), {tradeId}).toString();
    exec(QStringLiteral("INSERT INTO qyxx (id, user_no, user_name, user_pass, qiye, haye_id, haye, "
                        "member_level, fetch_mode) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
         {id, number, number, Passwords::hash(password, Passwords::Cost::Minimum), firm, tradeId,
          trade, level, fetchMode});
    return id;
}

namespace {
// Spins a local event loop until the reply ends, unless it already has. It then copies the status,
// content type, body and the session cookie among the Set-Cookie values; if several match, the
// last one wins. The reply is freed later.
EmulatorFixture::Reply finish(QNetworkReply *reply) {
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();
    EmulatorFixture::Reply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    out.body = reply->readAll();
    const auto cookies =
        reply->header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
    for (const QNetworkCookie &c : cookies) {
        if (c.name() == SessionStore::CookieName) out.setCookie = c.toRawForm();
    }
    reply->deleteLater();
    return out;
}
} // namespace

QString EmulatorFixture::Reply::text() const {
    return PortalGbk::decode(body).value_or(QString());
}

// Follows the cookie the answer set. An empty value, or an expiry at or before now, clears the
// fixture's session; anything else replaces it with name=value. Answers without the cookie leave
// the session untouched.
EmulatorFixture::Reply EmulatorFixture::keepSession(Reply reply) const {
    if (reply.setCookie.isEmpty()) return reply;
    const QList<QNetworkCookie> cookies = QNetworkCookie::parseCookies(reply.setCookie);
    if (cookies.isEmpty()) return reply;
    const QNetworkCookie &c = cookies.first();
    const bool cleared =
        c.value().isEmpty() ||
        (c.expirationDate().isValid() && c.expirationDate() <= QDateTime::currentDateTime());
    session_ = cleared ? QByteArray() : c.name() + '=' + c.value();
    return reply;
}

EmulatorFixture::Reply EmulatorFixture::get(const QString &pathAndQuery) const {
    // A fresh manager per request, so no cookie jar outlives the call; the session travels only in
    // the explicit Cookie header.
    QNetworkAccessManager nam;
    // Taken as already encoded, so the %XX escapes from encode() reach the server unchanged.
    QNetworkRequest request(QUrl::fromEncoded((webRoot() + pathAndQuery).toLatin1()));
    if (!session_.isEmpty()) request.setRawHeader("Cookie", session_);
    return keepSession(finish(nam.get(request)));
}

EmulatorFixture::Reply EmulatorFixture::post(const QString &path, const QByteArray &body) const {
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl::fromEncoded((webRoot() + path).toLatin1()));
    if (!session_.isEmpty()) request.setRawHeader("Cookie", session_);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArray("application/x-www-form-urlencoded"));
    return keepSession(finish(nam.post(request, body)));
}

namespace {
QString loginPath(const QString &number, const QString &password) {
    return QStringLiteral("_vti_login/_vti_login2.asp?") +
           EmulatorFixture::query({{QStringLiteral("USER_NO"), number},
                                   {QStringLiteral("USER_PASS"), password},
                                   {QStringLiteral("SOFT_VER"), QStringLiteral("3.0")}});
}

// The login answer's id is the first cell of its last table row. No table, no rows or a non-number
// all give 0.
qint64 answeredId(const QString &answer) {
    const auto rows = EmulatorFixture::table(answer);
    return rows && !rows->isEmpty() ? rows->last().value(0).toLongLong() : 0;
}
} // namespace

qint64 EmulatorFixture::login(const QString &number, const QString &password) {
    // Cleared first, so the login goes out without any earlier session.
    session_.clear();
    const qint64 id = answeredId(get(loginPath(number, password)).text());
    // A refusal may still have set a cookie; it is dropped so that later requests go out without a
    // session.
    if (id == 0) session_.clear();
    return id;
}

void EmulatorFixture::logout() {
    get(QStringLiteral("_vti_login/_vti_logout2.asp?USER_NO="));
    session_.clear();
}

// Goes through the client's TransferControl instance rather than the fixture's own HTTP, so the
// session lands with the client. The fixture's session_ is left untouched.
bool EmulatorFixture::logInClient(const QString &number, const QString &password) const {
    const TransferResult r =
        TransferControl::instance().get(webRoot() + loginPath(number, password));
    return r.ok && answeredId(PortalGbk::decode(r.body).value_or(QString())) > 0;
}

// Every GBK byte, ASCII included, becomes %XX in upper-case hex: 'A' gives %41, and a two-byte GBK
// character gives two escapes.
QString EmulatorFixture::encode(const QString &value) {
    QString out;
    for (char c : PortalGbk::encode(value))
        out +=
            QStringLiteral("%%1").arg(static_cast<unsigned char>(c), 2, 16, QChar(u'0')).toUpper();
    return out;
}

QString EmulatorFixture::query(const QList<QPair<QString, QString>> &params) {
    QStringList parts;
    for (const auto &p : params)
        parts << p.first + u'=' + encode(p.second);
    return parts.join(u'&');
}

// Looks from the first "start_pos" to the next </table> (ignoring case), or to the end if there is
// none. It then collects each <tr> row's <td> cells as raw text. A start_pos with no rows gives an
// empty list, not nullopt.
std::optional<QList<QStringList>> EmulatorFixture::table(const QString &answer) {
    const qsizetype start = answer.indexOf(QStringLiteral("start_pos"));
    if (start < 0) return std::nullopt;
    const qsizetype end = answer.indexOf(QStringLiteral("</table>"), start, Qt::CaseInsensitive);
    const QString part = answer.mid(start, end < 0 ? -1 : end - start);
    // Static so the patterns compile once. They are non-greedy with dot-matches-all, so a row may
    // span lines and stops at its own closing tag.
    static const QRegularExpression rowRe(QStringLiteral("<tr>(.*?)</tr>"),
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression cellRe(QStringLiteral("<td>(.*?)</td>"),
                                           QRegularExpression::DotMatchesEverythingOption);
    QList<QStringList> rows;
    for (auto r = rowRe.globalMatch(part); r.hasNext();) {
        const QString row = r.next().captured(1);
        QStringList cells;
        for (auto c = cellRe.globalMatch(row); c.hasNext();)
            cells << c.next().captured(1);
        rows << cells;
    }
    return rows;
}
#endif
