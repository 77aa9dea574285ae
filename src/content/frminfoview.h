#pragma once
#include "gateways/infoviewgateway.h"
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
    // Adds a keyed row to list for each row read: the key from the id, the
    // texts from the other cells. A key that came twice ends the read (the
    // rows before it stay).
    static InfoViewGateway::TakeRow keyedRowTaker(QTreeWidget *list);
    void addColumn(const QString &caption, int widthTwips);
    void clearList2();

    Kind kind_;
    int zidu_ = 0;
    QString biao_;
};
