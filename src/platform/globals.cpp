/*
 * Clears only the firm id, login flag and login mode; other member fields keep their values.
 */
#include "globals.h"

void resetMemberState() {
    Member::OwnFirmId = 0;
    Member::LoggedIn = false;
    Member::LoginMode = 0;
}
