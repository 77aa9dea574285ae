#pragma once
#include "base/chmfile.h"

#include <QWidget>

class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

// The local help viewer: the contents of a .chm file on the left, the topic on
// the right.
class HelpViewer : public QWidget {
    Q_OBJECT
public:
    explicit HelpViewer(QWidget *parent = nullptr);

    // Opens the file and shows its first topic; false (with a reason) when the
    // file cannot be read.
    bool display(const QString &path, int command, QString *error = nullptr);
    QString currentTopic() const { return current_; }
    QTreeWidget *contents() const { return tree_; }
    QTextBrowser *browser() const { return browser_; }
    void showTopic(const QString &local);

private:
    ChmFile chm_;
    QTreeWidget *tree_;
    QTextBrowser *browser_;
    QString current_;
};
