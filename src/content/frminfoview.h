#pragma once
#include "platform/formbase.h"

class QStatusBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class SplitPane;

// The two read-only information views. `FrmView` "即时信息" lists the
// information sources and shows the table cut out of a source's own page;
// `FrmView2` "固定信息" lists the portal's public tables and shows their rows.
class FrmInfoView : public FormBase {
    Q_OBJECT
public:
    enum class Kind { Sources, PortalTables };
    explicit FrmInfoView(Kind kind);
    void Form_Load() override;

    QToolBar *Toolbar1;
    QStatusBar *StatusBar1;
    QTreeWidget *ListView1;
    QTreeWidget *ListView2;
    SplitPane *split;

    void ListView1_ItemClick(QTreeWidgetItem *item);

private:
    bool LoadSources();
    bool LoadTables();
    bool LoadColumns(qint64 id);
    bool FetchSourceTable(const QString &address, const QString &marker, int ordinal, int columns);
    bool LoadPortalTable();
    // Adds a keyed row for each answer row of cellCount cells: the key from
    // the first cell, the texts from the others. False when the read failed
    // or a key came twice (the rows before it stay).
    bool AddKeyedRows(QTreeWidget *list, const QString &address, int cellCount);
    void addColumn(const QString &caption, int widthTwips);
    void clearList2();

    Kind kind_;
    int zidu_ = 0;
    QString biao_;
};
