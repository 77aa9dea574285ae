/*
 * Builds and drives the two read-only information views: a left list of entries and a right list
 * of rows for the entry clicked. Form_Load gives the left list one visible column plus hidden
 * value columns and fills it through the gateway. A click rebuilds the right list's columns from
 * the gateway, then fills its rows either from a table cut out of the source's page or from a
 * portal table. keyedRowTaker is the callback both reads share to turn a gateway row into a keyed
 * item. zidu_ and biao_ carry a portal table's column count and name from the click to
 * LoadPortalTable.
 */
#include "content/frminfoview.h"

#include "base/busy.h"
#include "base/session.h"
#include "content/contentparts.h"
#include "content/keyeditems.h"
#include "gateways/infoviewgateway.h"
#include "gateways/portalrows.h"
#include "platform/twips.h"
#include "ui/splitpane.h"

#include <QHeaderView>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>

namespace {
// Cells a row may have; a source asking for more is not fetched.
constexpr int MaxColumns = 255;

QTreeWidget *reportList(QWidget *host, const QString &name) {
    auto *list = new QTreeWidget(host);
    list->setObjectName(name);
    list->setRootIsDecorated(false);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->header()->setStretchLastSection(false);
    return list;
}

// A whole number from 0 to max; false for anything else.
bool countIn(const QString &text, int max, int *value) {
    // value is written only when the parse and the range check both pass, so on failure the
    // caller's variable keeps its old value.
    qint64 v = 0;
    if (!PortalRows::wholeNumber(text, &v) || v < 0 || v > max) return false;
    *value = int(v);
    return true;
}
} // namespace

FrmInfoView::FrmInfoView(Kind kind) : kind_(kind) {
    setWindowTitle(kind == Kind::Sources ? QStringLiteral("即时信息") : QStringLiteral("固定信息"));
    Toolbar1 = ContentParts::toolbar(this, {}, [](const QString &) {});
    StatusBar1 = ContentParts::statusBar(this);
    ListView1 = reportList(this, QStringLiteral("ListView1"));
    ListView2 = reportList(this, QStringLiteral("ListView2"));
    clearList2(); // no columns until a table is picked (not Qt's default "1")
    connect(ListView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item, int) { ListView1_ItemClick(item); });
    split = new SplitPane(this, {Toolbar1, StatusBar1, ListView1, ListView2}, 2400);
    resize(720, 440);
}

void FrmInfoView::Form_Load() {
    // Layout runs first so the list's width is final before column 0 is sized from it.
    split->Form_Resize();
    ListView1->clear();
    // "名称" across the pane, then the hidden columns of the entry's values.
    const int hidden = kind_ == Kind::Sources ? 4 : 3;
    QStringList captions;
    for (int i = 0; i <= hidden; ++i)
        captions << QStringLiteral("名称");
    ListView1->setColumnCount(hidden + 1);
    ListView1->setHeaderLabels(captions);
    // Column 0 spans the list's width less a 60-twip margin, clamped at zero for a list narrower
    // than that.
    ListView1->setColumnWidth(0, Twips::toPx(std::max(0, Twips::fromPx(ListView1->width()) - 60)));
    for (int i = 1; i <= hidden; ++i)
        ListView1->setColumnHidden(i, true);
    if (kind_ == Kind::Sources)
        LoadSources();
    else
        LoadTables();
    showModeless();
}

bool FrmInfoView::LoadSources() {
    ListView1->clear();
    return InfoViewGateway::entries(InfoViewGateway::View::Sources, keyedRowTaker(ListView1)).ok();
}

bool FrmInfoView::LoadTables() {
    return InfoViewGateway::entries(InfoViewGateway::View::PortalTables, keyedRowTaker(ListView1))
        .ok();
}

InfoViewGateway::TakeRow FrmInfoView::keyedRowTaker(QTreeWidget *list) {
    // texts[0] becomes the item's title through KeyedItems::add, and each later text goes into the
    // column with the same index. A null item returns false, which stops the gateway's read.
    return [list](const InfoViewGateway::Row &row) {
        QTreeWidgetItem *item =
            KeyedItems::add(list, nullptr,
                            {row.id + QStringLiteral(" ID"), row.texts.value(0),
                             QStringLiteral("Item"), QString(), false, false, false});
        if (!item) return false;
        for (int i = 1; i < row.texts.size(); ++i)
            item->setText(i, row.texts[i]);
        return true;
    };
}

void FrmInfoView::clearList2() {
    ListView2->clear();
    ListView2->setColumnCount(0);
}

void FrmInfoView::addColumn(const QString &caption, int widthTwips) {
    const int n = ListView2->columnCount();
    ListView2->setColumnCount(n + 1);
    ListView2->headerItem()->setText(n, caption);
    ListView2->setColumnWidth(n, Twips::toPx(std::max(0, widthTwips)));
}

void FrmInfoView::ListView1_ItemClick(QTreeWidgetItem *item) {
    if (kind_ == Kind::Sources) {
        const QString address = item->text(1);
        const QString marker = item->text(2);
        int ordinal = 0;
        int columns = 0;
        // Both values must parse and the source needs at least one cell: the ordinal may be 0 to
        // 32767, the cell count 1 to 255.
        const bool counts = countIn(item->text(3), 32767, &ordinal) &&
                            countIn(item->text(4), MaxColumns, &columns) && columns > 0;
        // The right list is emptied and its headers reloaded even when the counts are bad, so such
        // a source shows headers but no rows.
        clearList2();
        LoadColumns(KeyedItems::id(item));
        // A source whose ordinal or cell count is not a whole number is not fetched.
        if (counts) FetchSourceTable(address, marker, ordinal, columns);
    } else {
        // A portal table needs at least two columns. For example, a count of 1 or "x" loads the
        // headers but no rows.
        const bool counts = countIn(item->text(2), MaxColumns, &zidu_) && zidu_ >= 2;
        biao_ = item->text(3);
        clearList2();
        LoadColumns(KeyedItems::id(item));
        if (counts) LoadPortalTable();
    }
}

bool FrmInfoView::LoadColumns(qint64 id) {
    const auto view = kind_ == Kind::Sources ? InfoViewGateway::View::Sources
                                             : InfoViewGateway::View::PortalTables;
    return InfoViewGateway::columns(view, id,
                                    [this](const InfoViewGateway::Column &column) {
                                        addColumn(column.caption, column.width);
                                    })
        .ok();
}

bool FrmInfoView::FetchSourceTable(const QString &address, const QString &marker, int ordinal,
                                   int columns) {
    // The busy cursor stays up for the whole fetch; a failed fetch leaves the right list with
    // headers only.
    BusyScope hourglass;
    const Gateway::Result<QList<QStringList>> rows =
        InfoViewGateway::sourceTable(address, marker, ordinal, columns);
    if (!rows) return false;
    for (const QStringList &cells : rows.value()) {
        QTreeWidgetItem *item = KeyedItems::add(
            ListView2, nullptr,
            {QString(), cells.value(0), QStringLiteral("Item"), QString(), false, false, false});
        for (int c = 1; c < cells.size(); ++c)
            item->setText(c, cells[c]);
    }
    return true;
}

bool FrmInfoView::LoadPortalTable() {
    // Reads the table named at the last click, using the column count kept from that click.
    return InfoViewGateway::portalTable(biao_, zidu_, keyedRowTaker(ListView2)).ok();
}
