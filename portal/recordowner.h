#pragma once
#include "condition.h"
#include "tabledef.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

// The one rule every write page applies: a member's session may touch only
// the records whose owner column (declared with the table) holds its firm.
namespace RecordOwner {
using Values = QList<QPair<QString, QVariant>>;

// The parent table whose owners own a record of this table, or nullptr.
const TableDef *parentOf(const TableDef &table);
// The condition narrowed to the records of that firm.
SqlCondition restrict(const SqlCondition &where, const TableDef &table, qint64 firm);
// The condition narrowed to the private rows that firm is a party to.
SqlCondition restrictToParties(const SqlCondition &where, const TableDef &table, qint64 firm);
// Puts the session's firm into the values written to a record. With one
// owner column the firm replaces whatever the request gave there. With
// several (an order names buyer and seller) a new record must name the firm
// in one of them; an update keeps the record's parties: every one it gives
// must hold what the record holds (`stored`, the record's owner columns), so
// that one party never replaces the other. False when the values would hand
// the record to other firms. A table owned through its parent leaves the
// parent check to the caller (parentOwned()).
bool stamp(const TableDef &table, Values &values, qint64 firm, bool newRecord,
           const Values &stored = {});
} // namespace RecordOwner
