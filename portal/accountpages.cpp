/*
 * Serves the member-account requests over the portal store: reading a member's row into the
 * seven-cell answer, listing the accounts behind a member number, saving a member record and
 * saving its long texts. Each write first requires the table parameter to name qyxx and the
 * condition parameter to reduce to a single "id=N". It then checks that id against the session's
 * firm, turns the remaining parameters into column/value pairs and writes them inside one
 * WriteTransaction. A successful member save answers with memberAnswer of the saved id; refusals
 * answer with a row whose first cell is "0".
 */
#include "accountpages.h"

#include "condition.h"
#include "fieldvalue.h"
#include "passwords.h"
#include "portalstore.h"
#include "tabledef.h"

#include <QSqlDatabase>
#include <QSqlQuery>

namespace {
// The fields the member save may write, as the client names them.
const QStringList SaveFields = {
    QStringLiteral("user_name"), QStringLiteral("user_pass"), QStringLiteral("qiye"),
    QStringLiteral("dizh"),      QStringLiteral("yobi"),      QStringLiteral("dihu"),
    QStringLiteral("guji_id"),   QStringLiteral("guji"),      QStringLiteral("shen_id"),
    QStringLiteral("shen"),      QStringLiteral("area_id"),   QStringLiteral("area"),
    QStringLiteral("haye_id"),   QStringLiteral("haye"),      QStringLiteral("chzh"),
    QStringLiteral("fuzh"),      QStringLiteral("lixi"),      QStringLiteral("shji"),
    QStringLiteral("huji"),      QStringLiteral("zhye"),      QStringLiteral("email"),
    QStringLiteral("khyh"),      QStringLiteral("yhzh"),      QStringLiteral("shha")};

const QString LoginFolder = QStringLiteral("_vti_login");

// The look-up is dereferenced as it comes: the login folder must define QYXX, both for members_ at
// construction and for every memberId call.
const TableDef &memberTable() {
    return *PortalTables::find(LoginFolder, u"QYXX");
}

QString storeFailure(const PortalStore &store) {
    return QStringLiteral("store: ") + store.lastError();
}
} // namespace

AccountPages::AccountPages(PortalStore &store) : store_(store), members_(memberTable()) {}

// Seven cells to match the login and member-save row, id "0" meaning refused; the reason goes only
// into the note, which is never sent.
PortalResponse AccountPages::refused(const QString &why) {
    return Answer::row({QStringLiteral("0"), QString(), QString(), QString(), QString(), QString(),
                        QString()})
        .withNote(why);
}

PortalResponse AccountPages::busy(const QString &why) {
    PortalResponse r = refused(why);
    r.headers << QByteArray(BusyHeader);
    return r;
}

// An unreadable member and a missing member both give an empty string, so callers cannot tell them
// apart.
QString AccountPages::passwordHash(qint64 id) {
    QSqlQuery q(store_.db());
    q.prepare(QStringLiteral("SELECT user_pass FROM qyxx WHERE id = ?"));
    q.addBindValue(id);
    if (!q.exec() || !q.next()) return QString();
    return q.value(0).toString();
}

PortalResponse AccountPages::textRefused(const QString &why) {
    return Answer::row({QStringLiteral("0")}).withNote(why);
}

// Null cells get defaults: fetch_mode gives DefaultFetchMode (2), haye_id gives "0", and
// member_level becomes "0" through toLongLong.
PortalResponse AccountPages::memberAnswer(qint64 id) {
    QSqlQuery q(store_.db());
    q.prepare(QStringLiteral("SELECT user_no, qiye, fetch_mode, haye_id, haye, member_level "
                             "FROM qyxx WHERE id = ?"));
    q.addBindValue(id);
    if (!q.exec() || !q.next()) return refused(QStringLiteral("the member could not be read"));
    const QVariant mode = q.value(2);
    return Answer::row({QString::number(id), q.value(0).toString(), q.value(1).toString(),
                        mode.isNull() ? QString::number(DefaultFetchMode) : mode.toString(),
                        q.value(3).isNull() ? QStringLiteral("0") : q.value(3).toString(),
                        q.value(4).toString(), QString::number(q.value(5).toLongLong())});
}

// nullopt only when the query fails; an unknown number gives an empty list. Rows come in id order.
std::optional<AccountPages::Candidates> AccountPages::candidates(const QString &number) {
    QSqlQuery q(store_.db());
    q.prepare(QStringLiteral("SELECT id, user_pass FROM qyxx WHERE user_no = ? ORDER BY id"));
    q.addBindValue(number);
    if (!q.exec()) return std::nullopt;
    Candidates out;
    while (q.next())
        out.append({q.value(0).toLongLong(), q.value(1).toString()});
    return out;
}

// A missing parameter is parsed as an empty condition. Only one equality on "id" passes: "id=5"
// gives 5 and "id=0" gives 0, while "id=5 and qiye=x", "id=-1" or a non-number give nullopt.
std::optional<qint64> AccountPages::memberId(const ParamList &params, QStringView name) {
    const auto where =
        Condition::parse(paramValue(params, name).value_or(QString()), memberTable());
    if (!where || !where->conjunctionOfEqualities || where->equalities.size() != 1 ||
        where->equalities.first().first != u"id")
        return std::nullopt;
    bool ok = false;
    const qint64 id = where->equalities.first().second.toLongLong(&ok);
    if (!ok || id < 0) return std::nullopt;
    return id;
}

PortalResponse AccountPages::saveMember(const ParamList &params, qint64 firm,
                                        const QString &hashedPassword, qint64 *savedId) {
    // compare() is non-zero on any difference, so anything but qyxx (in any case), or no stable at
    // all, is a bad request.
    if (paramValue(params, u"stable").value_or(QString()).compare(u"qyxx", Qt::CaseInsensitive))
        return Answer::badRequest(QStringLiteral("unknown table"));
    const auto id = memberId(params, u"stid");
    if (!id) return Answer::badRequest(QStringLiteral("condition not understood"));
    // A new member (id 0) is only possible when firm is 0; a logged-in firm may save only its own
    // record.
    if (*id != firm) return refused(QStringLiteral("not the session's member"));

    QList<QPair<QString, QVariant>> values;
    QString password;
    // One unknown field rejects the whole save. A field given twice keeps its last value because
    // of the removeIf below. Every SaveFields name other than user_pass must be a column of
    // members_, since column() is dereferenced.
    for (const auto &p : params) {
        if (!p.first.compare(u"stable", Qt::CaseInsensitive) ||
            !p.first.compare(u"stid", Qt::CaseInsensitive))
            continue;
        const QString name = p.first.toLower();
        if (!SaveFields.contains(name)) return Answer::badRequest(QStringLiteral("unknown field"));
        if (name == u"user_pass") {
            password = p.second;
            continue;
        }
        const auto v = FieldValue::stored(*members_.column(name), p.second);
        if (!v) return refused(QStringLiteral("value not understood: ") + name);
        values.removeIf([&](const auto &e) { return e.first == name; });
        values.append({name, *v});
    }
    // The plain password only signals a change; what is stored is the caller's hash, and a
    // password sent without one is refused.
    if (!password.isEmpty()) {
        if (hashedPassword.isEmpty()) return refused(QStringLiteral("the password was not hashed"));
        values.append({QStringLiteral("user_pass"), hashedPassword});
    }

    WriteTransaction tx(store_);
    if (!tx.started()) return refused(storeFailure(store_));
    // Updating with no password pair leaves user_pass untouched.
    if (*id != 0) {
        // An existing member: an empty password keeps the stored one.
        if (!store_.exists(members_, *id)) return refused(QStringLiteral("no such member"));
        if (!store_.update(members_, *id, values) || !tx.commit())
            return refused(storeFailure(store_));
        if (savedId) *savedId = *id;
        return memberAnswer(*id);
    }
    // A firm name of spaces counts as missing.
    const auto firmName = std::find_if(values.cbegin(), values.cend(),
                                       [](const auto &v) { return v.first == u"qiye"; });
    if (password.isEmpty() || firmName == values.cend() ||
        firmName->second.toString().trimmed().isEmpty())
        return refused(QStringLiteral("a new member needs a password and a firm name"));
    // The portal gives a new member the next free member number.
    QSqlQuery q(store_.db());
    // The two GLOBs keep only numbers made of digits alone: with "10005", "A7" and "12x" stored,
    // MAX is 10005 and the new number is 10006. With no such number MAX is NULL, which reads as 0,
    // and qMax raises the result to 10001. The read runs inside the same transaction as the
    // insert.
    if (!q.exec(QStringLiteral("SELECT MAX(CAST(user_no AS INTEGER)) FROM qyxx "
                               "WHERE user_no GLOB '[0-9]*' AND user_no NOT GLOB '*[^0-9]*'")) ||
        !q.next())
        return refused(storeFailure(store_));
    const qint64 number = qMax<qint64>(FirstMemberNumber, q.value(0).toLongLong() + 1);
    // Releases the SELECT's result before the insert runs on the same connection.
    q.finish();
    values.append({QStringLiteral("user_no"), QString::number(number)});
    values.append({QStringLiteral("member_level"), 0});
    const auto newId = store_.insert(members_, values);
    if (!newId || !tx.commit()) return refused(storeFailure(store_));
    if (savedId) *savedId = *newId;
    return memberAnswer(*newId);
}

// Only jish and yhly may be written. Unknown fields are rejected before the id is checked against
// the firm. The refusals use textRefused's single "0" cell, and success answers with the id alone.
PortalResponse AccountPages::updateMemberText(const ParamList &params, qint64 firm) {
    if (paramValue(params, u"stable").value_or(QString()).compare(u"qyxx", Qt::CaseInsensitive))
        return Answer::badRequest(QStringLiteral("unknown table"));
    const auto id = memberId(params, u"sid");
    if (!id) return Answer::badRequest(QStringLiteral("condition not understood"));
    QList<QPair<QString, QVariant>> values;
    for (const auto &p : params) {
        if (!p.first.compare(u"stable", Qt::CaseInsensitive) ||
            !p.first.compare(u"sid", Qt::CaseInsensitive))
            continue;
        const QString name = p.first.toLower();
        if (name != u"jish" && name != u"yhly")
            return Answer::badRequest(QStringLiteral("unknown field"));
        values.append({name, p.second});
    }
    if (*id == 0 || *id != firm) return textRefused(QStringLiteral("not the session's member"));
    if (values.isEmpty()) return textRefused(QStringLiteral("no text"));
    WriteTransaction tx(store_);
    if (!tx.started()) return textRefused(storeFailure(store_));
    if (!store_.exists(members_, *id)) return textRefused(QStringLiteral("no such member"));
    if (!store_.update(members_, *id, values) || !tx.commit())
        return textRefused(storeFailure(store_));
    return Answer::row({QString::number(*id)});
}
