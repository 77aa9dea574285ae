#pragma once
#include "answer.h"
#include "formdecode.h"

#include <QList>
#include <QPair>

class PortalStore;
struct TableDef;

// Member accounts: the login's look-up, the member save and its long texts.
// The login answer and the member-save answer share one row of seven cells:
// member id (0 = refused), member number, firm name, fetch mode, trade id,
// trade name, member level. Password hashing and checking happen elsewhere
// (off the server's thread); these pages take their results.
class AccountPages {
public:
    explicit AccountPages(PortalStore &store);

    // The accounts of a member number: id and stored password hash.
    using Candidates = QList<QPair<qint64, QString>>;
    std::optional<Candidates> candidates(const QString &number);
    PortalResponse memberAnswer(qint64 id);
    // Saves the member record of the session's firm, or a new member (stid
    // "id=0", firm 0). hashedPassword replaces the stored one when given;
    // savedId receives the id of the stored record.
    PortalResponse saveMember(const ParamList &params, qint64 firm, const QString &hashedPassword,
                              qint64 *savedId = nullptr);
    PortalResponse updateMemberText(const ParamList &params, qint64 firm);

    // The member id a "stid" or "sid" condition names ("id=N").
    static std::optional<qint64> memberId(const ParamList &params, QStringView name);
    // The stored password hash of a member (empty when it cannot be read).
    QString passwordHash(qint64 id);

    static PortalResponse refused(const QString &why);
    // A refusal of a login or member save because the portal is busy, not
    // because of what was sent: the refused answer, marked with the header
    // BusyHeader, so that the client can tell the member to try later.
    static PortalResponse busy(const QString &why);
    static constexpr const char *BusyHeader = "X-Portal-Login: busy";
    static PortalResponse textRefused(const QString &why);

    static constexpr int FirstMemberNumber = 10001;
    static constexpr int DefaultFetchMode = 2;

private:
    PortalStore &store_;
    const TableDef &members_;
};
