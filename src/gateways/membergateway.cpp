/*
 * Links the member's local accounts, kept in the QYXX table of the local database, with the
 * portal's member record. Local logins check a password against the stored hashes and upgrade ones
 * kept in the clear; portal login and save go through MemberAnswer, which writes the session. The
 * record read and the save follow the field order set by the parameter tables here. Introduction
 * and message texts are posted separately, each only when it passes the text check.
 */
#include "gateways/membergateway.h"
#include "gateways/memberanswer.h"

#include "gateways/passwordhash.h"
#include "gateways/portaltext.h"
#include "localdb/getdata.h"
#include "net/logout.h"
#include "net/portalread.h"
#include "net/portalrequests.h"

#include <limits>

using Gateway::Failure;
using Gateway::Status;

namespace {
const QString MemberTable = QStringLiteral("QYXX");

// Save parameters, in the order the save sends them.
const char *const RegistrationParams[6] = {"USER_NAME", "USER_PASS", "QIYE",
                                           "DIZH",      "YOBI",      "DIHU"};
// saveFields sends each picked parameter twice: as name_id with the tag's leading number, and as
// name with its text.
const char *const PickedParams[4] = {"guji", "shen", "area", "haye"};
const char *const BasicParams[10] = {"CHZH", "FUZH",  "LIXI", "SHJI", "HUJI",
                                     "ZHYE", "EMAIL", "KHYH", "YHZH", "SHHA"};

// 28 fields, matching the 28 cells readRecord asks for: id, user_no to dihu, the four picked ids,
// the four picked names, ten basic fields, then jish and yhly.
const QString RecordFields = QStringLiteral(
    "id,user_no,user_name,user_pass,qiye,dizh,yobi,dihu,guji_id,shen_id,area_id,haye_id,guji,"
    "shen,area,haye,chzh,fuzh,lixi,shji,huji,zhye,email,khyh,yhzh,shha,jish,yhly,");

// A whole number that fits an id; nothing for any other text.
Status localDbFailed(const LocalDb::DbError &e) {
    return Status::failed(Failure::LocalDb, e.text());
}
} // namespace

Gateway::Result<QStringList> MemberGateway::localNumbers() {
    try {
        GetData db;
        const LocalDb::RecordSetPtr rs =
            db.GetQYXX(QStringLiteral("SELECT * FROM QYXX ORDER BY id"));
        QStringList numbers;
        // An empty table gives an empty list, not a failure.
        if (rs->recordCount() == 0) return numbers;
        for (rs->moveFirst(); !rs->eof(); rs->moveNext())
            numbers << rs->text(QStringLiteral("user_no"));
        return numbers;
    } catch (const LocalDb::DbError &e) {
        return localDbFailed(e);
    }
}

Gateway::Result<std::optional<MemberGateway::LocalAccount>>
MemberGateway::checkLocalAccount(const QString &userNo, const QString &password) {
    try {
        GetData db;
        const LocalDb::RecordSetPtr rs = db.GetQYXX(
            QStringLiteral("SELECT * FROM QYXX WHERE user_no = ? ORDER BY id"), {userNo});
        // Several rows may share a number; the first, in id order, whose stored password matches
        // wins.
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
            const QString stored = rs->text(QStringLiteral("user_pass"));
            if (!PasswordHash::matches(stored, password)) continue;
            const std::optional<int> id = MemberAnswer::idNumber(rs->text(QStringLiteral("id")));
            const std::optional<int> portalId =
                MemberAnswer::idNumber(rs->text(QStringLiteral("R_ID")));
            // An account whose id or R_ID is not a 32-bit number is reported as a database failure
            // instead of being logged in.
            if (!id || !portalId)
                return localDbFailed(LocalDb::DbError(LocalDb::DbError::NotUpdatable,
                                                      QStringLiteral("本地账户的编号无效")));
            // Only after a match, so the hash stored is of the password just proven.
            if (!PasswordHash::isHashed(stored)) {
                // A password an earlier version kept in the clear: store its hash now.
                rs->setValue(QStringLiteral("user_pass"), PasswordHash::hash(password));
                rs->update();
            }
            return std::optional<LocalAccount>(LocalAccount{*id, *portalId,
                                                            rs->text(QStringLiteral("user_no")),
                                                            rs->text(QStringLiteral("user_name"))});
        }
        // An empty optional means that no row matched, a wrong number or password, and is not a
        // failure.
        return std::optional<LocalAccount>();
    } catch (const LocalDb::DbError &e) {
        return localDbFailed(e);
    }
}

Status MemberGateway::storeFirstPassword(const QString &userNo, const QString &password) {
    try {
        GetData db;
        const LocalDb::RecordSetPtr rs =
            db.GetQYXX(QStringLiteral("SELECT * FROM QYXX WHERE user_no = ? AND "
                                      "(user_pass IS NULL OR user_pass = '') ORDER BY id"),
                       {userNo});
        // Only accounts with no password are touched; finding none is not an error.
        if (rs->recordCount() == 0) return {};
        // Hashed once and written into every matching row.
        const QString hashed = PasswordHash::hash(password);
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
            rs->setValue(QStringLiteral("user_pass"), hashed);
            rs->update();
        }
        return {};
    } catch (const LocalDb::DbError &e) {
        return localDbFailed(e);
    }
}

MemberAnswer::Outcome MemberGateway::portalLogin(const QString &userNo, const QString &password) {
    return MemberAnswer::read(PortalRequest::loginAddress(userNo, password));
}

void MemberGateway::logout() {
    sendLogout();
}

Gateway::Result<MemberGateway::Record> MemberGateway::readRecord(int firmId) {
    const QString address =
        PortalRequest::fieldQuery(PortalRequest::Folder::Login, MemberTable, RecordFields,
                                  QStringLiteral("id=") + QString::number(firmId));
    std::optional<Record> found;
    // found is replaced for each row, so the last row of the answer wins.
    const bool ok = PortalRead::rows(address, 28, [&found](const QStringList &cells) {
        // Cell 0 is the id, which the caller already knows.
        Record r;
        // mid(1, 7) covers user_no to dihu; cells 8 to 11 are the picked ids and 12 to 15 their
        // names, matching RecordFields.
        r.registration = cells.mid(1, 7);
        r.pickedIds = cells.mid(8, 4);
        r.picked = cells.mid(12, 4);
        r.basic = cells.mid(16, 10);
        r.introduction = cells.at(26);
        r.message = cells.at(27);
        found = std::move(r);
    });
    if (!ok) return Status::failed(Failure::Transfer);
    // A transfer that worked but gave no row means the portal has no record with that id.
    if (!found) return Status::failed(Failure::Refused);
    return std::move(*found);
}

namespace {
PortalRequest::FieldValues saveFields(const MemberGateway::Save &save) {
    PortalRequest::FieldValues fields;
    // value(i) gives an empty text for indexes a list lacks, so a short list sends blanks instead
    // of failing.
    for (int i = 0; i < 6; ++i)
        fields.append({QString::fromLatin1(RegistrationParams[i]), save.registration.value(i)});
    for (int i = 0; i < 4; ++i) {
        const QString name = QString::fromLatin1(PickedParams[i]);
        fields.append({name + QStringLiteral("_id"),
                       PortalValue::number(MemberGateway::pickedId(save.pickedTags.value(i)))});
        fields.append({name, save.picked.value(i)});
    }
    for (int i = 0; i < 10; ++i)
        fields.append({QString::fromLatin1(BasicParams[i]), save.basic.value(i)});
    return fields;
}

void postText(const QString &field, const QString &text) {
    // Nothing is posted when the check fails, and no status is returned either way.
    if (PortalText::check(field, text))
        PortalRead::post(PortalRequest::memberTextPost(field, text));
}
} // namespace

Gateway::Status MemberGateway::checkTexts(const Save &save, const QString &introduction,
                                          const QString &message) {
    // Checks the save fields and both texts together, so the caller can refuse before anything is
    // sent.
    PortalRequest::FieldValues fields = saveFields(save);
    fields.append({QStringLiteral("JISH"), introduction});
    fields.append({QStringLiteral("YHLY"), message});
    return PortalText::check(fields);
}

MemberAnswer::Outcome MemberGateway::saveRecord(const Save &save) {
    const PortalRequest::FieldValues fields = saveFields(save);
    // A failed text check gives Failed without fetching anything, so the session stays as it was.
    if (!PortalText::check(fields)) return MemberAnswer::Outcome::Failed;
    return MemberAnswer::read(PortalRequest::memberSaveAddress(fields));
}

void MemberGateway::uploadIntroduction(const QString &text) {
    postText(QStringLiteral("JISH"), text);
}

void MemberGateway::uploadMessage(const QString &text) {
    postText(QStringLiteral("YHLY"), text);
}

Gateway::Result<bool> MemberGateway::saveLocalAccount(int firmId, const QString &userNo,
                                                      const QString &firmName,
                                                      const QString &password) {
    try {
        GetData db;
        const LocalDb::RecordSetPtr rs =
            db.GetQYXX(QStringLiteral("SELECT * FROM QYXX WHERE R_ID = ? ORDER BY id"), {firmId});
        // Matches by portal id: an existing row is updated in place, otherwise a new one is added.
        if (rs->eof()) {
            // A new local account needs a password to check offline logins against.
            if (password.isEmpty()) return false;
            rs->addNew();
        } else {
            rs->moveFirst();
        }
        rs->setValue(QStringLiteral("R_ID"), firmId);
        rs->setValue(QStringLiteral("user_no"), userNo);
        rs->setValue(QStringLiteral("user_name"), firmName);
        // An empty password keeps an existing account's stored hash.
        if (!password.isEmpty())
            rs->setValue(QStringLiteral("user_pass"), PasswordHash::hash(password));
        rs->update();
        return true;
    } catch (const LocalDb::DbError &e) {
        return localDbFailed(e);
    }
}

qint64 MemberGateway::pickedId(const QString &tag) {
    return PortalValue::leadingNumber(tag);
}

QString MemberGateway::ownPictureAddress() {
    return PortalRequest::ownPictureAddress();
}

QString MemberGateway::previewAddress() {
    return PortalRequest::previewAddress();
}
