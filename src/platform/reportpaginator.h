#pragma once
// The first pass of a report: walks the data source through the layout's
// groups and detail and places each section on the current page or starts a
// new one. Report and page sections are resolved at once, all but the page
// tokens (the page count is known only at the end); sections placed per row
// are kept as references to their rows and resolved when the pages are read.
#include "base/reportdata.h"
#include "platform/reportlayout.h"
#include "platform/reportpages.h"

#include <QDate>

namespace Report {

// Lays the report out. `data` may be null (no rows: the report and page
// sections only).
Pages paginate(const Layout &layout, const DataPtr &data, const QDate &date);

// A value as a text box shows it in `format` (see Item::format).
QString formatValue(const QVariant &value, const QString &format);

} // namespace Report
