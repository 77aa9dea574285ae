#pragma once
#include <QList>

class QTreeWidget;

// The columns of a report list in their designed proportions, sharing out
// the width the list shows, so that every column is in view without
// scrolling sideways (a list of one column fills the list). A designed
// width of 0 is a column kept out of sight: it stays hidden.
namespace ColumnFit {
// Shares width (pixels) out among the columns, each rounded down.
void fit(QTreeWidget *list, const QList<int> &designTwips, int width);
// Fits the columns to the list's visible width now and whenever that width
// changes (the window is resized, a vertical scroll bar comes or goes).
void keepFitting(QTreeWidget *list, const QList<int> &designTwips);
} // namespace ColumnFit
