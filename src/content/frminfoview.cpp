#include "content/frminfoview.h"

#include "content/contentparts.h"
#include "net/gethtml.h"
#include "base/session.h"
#include "platform/hourglass.h"
#include "content/keyeditems.h"
#include "net/portalread.h"
#include "net/portalrequests.h"
#include "ui/splitpane.h"
#include "platform/twips.h"

#include <QHeaderView>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>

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

// Pages are fetched only from web addresses.
bool isWebAddress(const QString &address) {
    const QUrl url(address.trimmed());
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

// True when the page has at least n tables after the marker. Without them
// the cut would start over near the top of the page and list rows of some
// other table.
bool hasTablesAfter(const QString &page, const QString &marker, int n) {
    qsizetype pos = marker.isEmpty() ? -1 : page.indexOf(marker);
    if (pos < 0) return false;
    for (int i = 0; i < n; ++i) {
        pos = page.indexOf(QLatin1String("<table"), pos, Qt::CaseInsensitive);
        if (pos < 0) return false;
        pos += 8;
    }
    return true;
}

// A whole number from 0 to max; false for anything else.
bool countIn(const QString &text, int max, int *value) {
    qint64 v = 0;
    if (!KeyedItems::wholeNumber(text, &v) || v < 0 || v > max) return false;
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
    split->Form_Resize();
    ListView1->clear();
    // "名称" across the pane, then the hidden columns of the entry's values.
    const int hidden = kind_ == Kind::Sources ? 4 : 3;
    QStringList captions;
    for (int i = 0; i <= hidden; ++i)
        captions << QStringLiteral("名称");
    ListView1->setColumnCount(hidden + 1);
    ListView1->setHeaderLabels(captions);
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
    return AddKeyedRows(ListView1,
                        PortalRequest::fieldQuery(PortalRequest::Folder::Login,
                                                  QStringLiteral("FUWU"),
                                                  QStringLiteral("id,fuwu,wazh,guji,wezh,zidu,"),
                                                  QStringLiteral("noth=true")),
                        6);
}

bool FrmInfoView::LoadTables() {
    return AddKeyedRows(ListView1,
                        PortalRequest::fieldQuery(PortalRequest::Folder::Login,
                                                  QStringLiteral("FUWU2"),
                                                  QStringLiteral("id,fuwu,wezh,zidu,biao,")),
                        5);
}

bool FrmInfoView::AddKeyedRows(QTreeWidget *list, const QString &address, int cellCount) {
    bool stopped = false;
    const bool read = PortalRead::rows(address, cellCount, [&](const QStringList &cells) {
        if (stopped) return;
        QTreeWidgetItem *item =
            KeyedItems::add(list, nullptr,
                            {cells[0] + QStringLiteral(" ID"), cells[1].trimmed(),
                             QStringLiteral("Item"), QString(), false, false, false});
        if (!item) {
            stopped = true;
            return;
        }
        for (int i = 1; i <= cellCount - 2; ++i)
            item->setText(i, cells[i + 1].trimmed());
    });
    return read && !stopped;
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
        const bool counts = countIn(item->text(3), 32767, &ordinal) &&
                            countIn(item->text(4), MaxColumns, &columns) && columns > 0;
        clearList2();
        LoadColumns(KeyedItems::id(item));
        // A source whose ordinal or cell count is not a whole number is not fetched.
        if (counts) FetchSourceTable(address, marker, ordinal, columns);
    } else {
        const bool counts = countIn(item->text(2), MaxColumns, &zidu_) && zidu_ >= 2;
        biao_ = item->text(3);
        clearList2();
        LoadColumns(KeyedItems::id(item));
        if (counts) LoadPortalTable();
    }
}

bool FrmInfoView::LoadColumns(qint64 id) {
    const QString address = PortalRequest::fieldQuery(
        PortalRequest::Folder::Login,
        kind_ == Kind::Sources ? QStringLiteral("ZIDU") : QStringLiteral("ZIDU2"),
        QStringLiteral("bimi,chdu,"), QStringLiteral("FUWU_ID=") + PortalValue::number(id));
    return PortalRead::rows(address, 2, [this](const QStringList &cells) {
        addColumn(cells[0], int(PortalValue::leadingNumber(cells[1])));
    });
}

bool FrmInfoView::FetchSourceTable(const QString &address, const QString &marker, int ordinal,
                                   int columns) {
    if (!isWebAddress(address)) return false;
    Hourglass hourglass;
    GetHtml html;
    const QString page = html.GetUrl(session().FetchMode, address);
    if (html.failed() || !hasTablesAfter(page, marker, ordinal)) return false;
    html.setHtmlCursor(GetHtml::ParseResponse2(page, marker, ordinal));
    const ParsedArray rows = html.GetARRAY(columns);
    if (rows.upperRow() == 0) return false;
    for (int r = 1; r <= rows.upperRow(); ++r) {
        QTreeWidgetItem *item = KeyedItems::add(
            ListView2, nullptr,
            {QString(), rows.at(1, r), QStringLiteral("Item"), QString(), false, false, false});
        for (int c = 2; c <= columns; ++c)
            item->setText(c - 1, rows.at(c, r));
    }
    return true;
}

bool FrmInfoView::LoadPortalTable() {
    return AddKeyedRows(ListView2, PortalRequest::columnQuery(biao_, zidu_), zidu_);
}
