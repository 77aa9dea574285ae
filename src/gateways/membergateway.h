#pragma once
// Members and their login: the local accounts of DATA.MDB (table QYXX), the
// portal's login and member save (answers read into the session), the
// member's registration record and long texts on the portal.
#include "gateways/memberanswer.h"
#include "gateways/result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class MemberGateway {
public:
    // Member numbers of the local accounts, in table order.
    static Gateway::Result<QStringList> localNumbers();

    struct LocalAccount {
        int localId = 0; // row id
        int firmId = 0;  // portal id
        QString userNo;
        QString firmName;
    };
    // The first local account of userNo whose stored password matches; a
    // password kept in the clear by an earlier version is replaced by its
    // hash. Nothing when none matches. Failure LocalDb when the table cannot
    // be read or written, or the matching row's ids are no ids.
    static Gateway::Result<std::optional<LocalAccount>> checkLocalAccount(const QString &userNo,
                                                                          const QString &password);
    // Local accounts of userNo kept without a password get the hash of the
    // password the portal has just accepted.
    static Gateway::Status storeFirstPassword(const QString &userNo, const QString &password);
    // The portal login; an accepted answer is read into the session.
    static MemberAnswer::Outcome portalLogin(const QString &userNo, const QString &password);
    // Ends the logged-in member's portal session; the answer is not used.
    static void logout();

    // The registration record of a member as the portal keeps it.
    struct Record {
        QStringList registration; // user_no, user_name, user_pass, qiye, dizh, yobi, dihu
        QStringList pickedIds;    // guji_id, shen_id, area_id, haye_id
        QStringList picked;       // guji, shen, area, haye
        QStringList basic;        // chzh, fuzh, lixi, shji, huji, zhye, email, khyh, yhzh, shha
        QString introduction;     // jish
        QString message;          // yhly
    };
    // The last row the portal has for firmId. Failure Transfer when the read
    // failed, Refused when the portal has no row.
    static Gateway::Result<Record> readRecord(int firmId);

    // What a save sends: the registration boxes after the number, the picked
    // places and trade (their tags, whose leading number is the id, and
    // texts), and the basic boxes, in Record's order.
    struct Save {
        QStringList registration; // user_name, user_pass, qiye, dizh, yobi, dihu
        QStringList pickedTags;   // guji, shen, area, haye
        QStringList picked;
        QStringList basic;
    };
    // Ok when the whole save (its boxes and the long texts posted after it)
    // can go to the portal as it is; otherwise Unsendable naming the first
    // parameter that cannot ("QIYE", "JISH", "YHLY" ...).
    static Gateway::Status checkTexts(const Save &save, const QString &introduction,
                                      const QString &message);
    // Registers a new member (no firm in the session) or saves the logged-in
    // member's record; an accepted answer is read into the session. A save
    // holding a text the portal cannot keep sends nothing and fails.
    static MemberAnswer::Outcome saveRecord(const Save &save);
    // The long texts, posted without waiting for their arrival; a text the
    // portal cannot keep is not posted.
    static void uploadIntroduction(const QString &text);
    static void uploadMessage(const QString &text);

    // Keeps the local account of firmId (number, name, hashed password): the
    // existing row, or a new one. An empty password keeps the stored hash; a
    // new account needs one (false, nothing written).
    static Gateway::Result<bool> saveLocalAccount(int firmId, const QString &userNo,
                                                  const QString &firmName, const QString &password);

    // The leading number of a picker's tag (0 for none).
    static qint64 pickedId(const QString &tag);
    // The logged-in member's picture and its preview page on the portal.
    static QString ownPictureAddress();
    static QString previewAddress();
};
