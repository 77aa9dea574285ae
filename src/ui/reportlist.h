#pragma once

class QString;
class QTreeWidget;
class QWidget;

// A list in report view as the pickers and the goods search show it: rows
// without tree lines, of one height, one selected at a time, not edited in
// place, columns as wide as set and not moved by the user.
namespace ReportList {
QTreeWidget *create(QWidget *parent, const QString &name);
} // namespace ReportList
