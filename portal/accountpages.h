#pragma once
#include "answer.h"
#include "formdecode.h"

class PortalStore;
struct TableDef;

// Member accounts: login, logout, the member save and its long texts.
// The login answer and the member-save answer share one row of seven cells:
// member id (0 = refused), member number, firm name, fetch mode, trade id,
// trade name, member level.
class AccountPages {
public:
    explicit AccountPages(PortalStore &store);
    // member (when given) gets the id of the member logged in, 0 when refused.
    PortalResponse login(const ParamList &params, qint64 *member = nullptr);
    PortalResponse logout(const ParamList &params);
    PortalResponse saveMember(const ParamList &params);
    PortalResponse updateMemberText(const ParamList &params);

    static constexpr int FirstMemberNumber = 10001;
    static constexpr int DefaultFetchMode = 2;

private:
    PortalResponse memberAnswer(qint64 id);
    std::optional<qint64> memberId(const ParamList &params, QStringView name);

    PortalStore &store_;
    const TableDef &members_;
};
