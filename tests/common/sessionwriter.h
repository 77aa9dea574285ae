#pragma once
// Tests set the logged-in member's state directly, as a login leaves it; the
// program itself changes it only through the session's own functions.
#include "base/session.h"

struct SessionWriter {
    static Session::State &state() { return session().state_; }
};

inline Session::State &testSession() {
    return SessionWriter::state();
}
