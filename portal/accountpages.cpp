#include "accountpages.h"

#include "condition.h"
#include "fieldvalue.h"
#include "passwords.h"
#include "portalstore.h"
#include "tabledef.h"

#include <QSqlDatabase>
#include <QSqlQuery>

namespace {
const PortalResponse Refused = Answer::row(
    {QStringLiteral("0"), QString(), QString(), QString(), QString(), QString(), QString()});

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
} // namespace

AccountPages::AccountPages(PortalStore &store)
    : store_(store), members_(*PortalTables::find(LoginFolder, u"QYXX")) {}

PortalResponse AccountPages::memberAnswer(qint64 id) {
    QSqlQuery q(store_.db());
    q.prepare(QStringLiteral("SELECT user_no, qiye, fetch_mode, haye_id, haye, member_level "
                             "FROM qyxx WHERE id = ?"));
    q.addBindValue(id);
    if (!q.exec() || !q.next()) return Refused;
    const QVariant mode = q.value(2);
    return Answer::row({QString::number(id), q.value(0).toString(), q.value(1).toString(),
                        mode.isNull() ? QString::number(DefaultFetchMode) : mode.toString(),
                        q.value(3).isNull() ? QStringLiteral("0") : q.value(3).toString(),
                        q.value(4).toString(), QString::number(q.value(5).toLongLong())});
}

PortalResponse AccountPages::login(const ParamList &params, qint64 *member) {
    if (member) *member = 0;
    const QString number = paramValue(params, u"USER_NO").value_or(QString());
    const QString password = paramValue(params, u"USER_PASS").value_or(QString());
    if (number.isEmpty() || password.isEmpty()) return Refused;
    QSqlQuery q(store_.db());
    q.prepare(QStringLiteral("SELECT id, user_pass FROM qyxx WHERE user_no = ? ORDER BY id"));
    q.addBindValue(number);
    if (!q.exec()) return Answer::noData(QStringLiteral("the member could not be read"));
    QList<QPair<qint64, QString>> candidates;
    while (q.next())
        candidates.append({q.value(0).toLongLong(), q.value(1).toString()});
    for (const auto &c : candidates) {
        if (!Passwords::verify(c.second, password)) continue;
        if (member) *member = c.first;
        return memberAnswer(c.first);
    }
    return Refused;
}

PortalResponse AccountPages::logout(const ParamList &) {
    return Answer::table({});
}

std::optional<qint64> AccountPages::memberId(const ParamList &params, QStringView name) {
    const auto where = Condition::parse(paramValue(params, name).value_or(QString()), members_);
    if (!where || !where->conjunctionOfEqualities || where->equalities.size() != 1 ||
        where->equalities.first().first != u"id")
        return std::nullopt;
    bool ok = false;
    const qint64 id = where->equalities.first().second.toLongLong(&ok);
    if (!ok || id < 0) return std::nullopt;
    return id;
}

PortalResponse AccountPages::saveMember(const ParamList &params) {
    if (paramValue(params, u"stable").value_or(QString()).compare(u"qyxx", Qt::CaseInsensitive))
        return Answer::badRequest(QStringLiteral("unknown table"));
    const auto id = memberId(params, u"stid");
    if (!id) return Answer::badRequest(QStringLiteral("condition not understood"));

    QList<QPair<QString, QVariant>> values;
    QString password;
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
        if (!v) return Refused;
        values.removeIf([&](const auto &e) { return e.first == name; });
        values.append({name, *v});
    }
    if (!password.isEmpty()) {
        const QString hashed = Passwords::hash(password);
        if (hashed.isEmpty()) return Refused;
        values.append({QStringLiteral("user_pass"), hashed});
    }

    QSqlDatabase db = store_.db();
    db.transaction();
    if (*id != 0) {
        // An existing member: an empty password keeps the stored one.
        if (!store_.exists(members_, *id) || !store_.update(members_, *id, values)) {
            db.rollback();
            return Refused;
        }
        db.commit();
        return memberAnswer(*id);
    }
    const auto firm = std::find_if(values.cbegin(), values.cend(),
                                   [](const auto &v) { return v.first == u"qiye"; });
    if (password.isEmpty() || firm == values.cend() ||
        firm->second.toString().trimmed().isEmpty()) {
        db.rollback();
        return Refused;
    }
    // The portal gives a new member the next free member number.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT MAX(CAST(user_no AS INTEGER)) FROM qyxx "
                               "WHERE user_no GLOB '[0-9]*' AND user_no NOT GLOB '*[^0-9]*'")) ||
        !q.next()) {
        db.rollback();
        return Refused;
    }
    const qint64 number = qMax<qint64>(FirstMemberNumber, q.value(0).toLongLong() + 1);
    values.append({QStringLiteral("user_no"), QString::number(number)});
    values.append({QStringLiteral("member_level"), 0});
    const auto newId = store_.insert(members_, values);
    if (!newId) {
        db.rollback();
        return Refused;
    }
    db.commit();
    return memberAnswer(*newId);
}

PortalResponse AccountPages::updateMemberText(const ParamList &params) {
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
    if (values.isEmpty() || !store_.exists(members_, *id) || !store_.update(members_, *id, values))
        return Answer::row({QStringLiteral("0")});
    return Answer::row({QString::number(*id)});
}
