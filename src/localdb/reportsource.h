#pragma once
// Record sets as report data: a flat record set is one level; a shaped one
// gives its chapters by alias. The adapter reads the record set through its
// current row, so binding a record set to a report moves that row.
#include "localdb/recordset.h"
#include "base/reportdata.h"

namespace LocalDb {
Report::DataPtr reportData(const RecordSetPtr &records);
} // namespace LocalDb
