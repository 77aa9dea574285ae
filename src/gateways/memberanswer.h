#pragma once
#include <QString>

#include <optional>

// The answer of the login and of the member save: rows of seven cells
// (member id, 0 = refused; number; name; fetch mode; trade id; trade name;
// member level), written into the member state row by row, the last row
// winning. Numeric cells must be whole numbers that fit 32 bits.
namespace MemberAnswer {
enum class Outcome {
    Accepted, // at least one row, none refused
    Refused,  // a row with member id 0 (OwnFirmId is then 0)
    Failed,   // no answer table, no row, a failed transfer or a bad cell
    Busy      // the portal is busy: refused for now, to be tried later
};

// The text a member reads when the portal is busy.
QString busyText();

// Fetches address (FetchMode) and reads its answer into the member state.
// Rows read whole before a refusal or a bad cell stay written; a row with a
// bad cell writes nothing, so a failed answer never leaves half a member. An
// answer the portal marked busy is not read: the member state stays.
Outcome read(const QString &address);

// A cell holding a whole number that fits 32 bits, blanks around it allowed.
std::optional<int> idNumber(const QString &cell);
} // namespace MemberAnswer
