/*
 * Builds a read-only detail window from one of three designs and fills a two-column name/value
 * list with one record, fetched by id when the window loads. The constructor lays out the widgets.
 * The goods design adds tabs for attributes and an introduction, plus a line box that holds the
 * attribute value string. Form_Load adds one row per design label, then LoadRecord writes the
 * values. For goods, LoadAttributeNames appends attribute rows, which SpreadValues fills from that
 * string. showWholeValues then sizes every row to its wrapped text, and a failed or empty read
 * ends with a message.
 */
#include "lookup/detailwindow.h"

#include "base/session.h"
#include "gateways/categorygateway.h"
#include "net/ras.h"
#include "platform/dialogkeys.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/tray.h"
#include "platform/twips.h"
#include "ui/imagelist.h"
#include "ui/keyedlist.h"
#include "ui/valuestring.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTextLayout>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <utility>

// Form_Load splits each label string on '|' into one list row per label, and value k of a record
// lands under label k; the number is the name column's width in twips.
const DetailWindow::Design DetailWindow::Goods = {Kind::Goods, "商品详细信息",
                                                  "名称|编号|编码|类别|包箱|价格|折扣", 1600};
const DetailWindow::Design DetailWindow::Firm = {
    Kind::Firm, "发行商详细信息",
    "名称|地址|邮编|负责人|联系人|电话|传真|手机|呼机|主页|信箱|开户银行|银行帐户|税号|介绍", 1200};
const DetailWindow::Design DetailWindow::Brand = {Kind::Brand, "品牌详细信息",
                                                  "名称|编号|价格|说明|介绍", 1200};

namespace {
// The value column: the row's first sub-item.
constexpr int ValueColumn = 1;
// Room the list leaves on either side of a cell's text, in pixels.
constexpr int TextMargin = 6;
const QString ReadFailedText = QStringLiteral("读取失败，请稍后重试");
const QString NotFoundText = QStringLiteral("没有找到这条记录");

// The height of text wrapped to width the way the list paints it: at word
// boundaries, or anywhere in a run that has none.
int wrappedHeight(const QFont &font, QString text, int width) {
    // A line separator forces a break inside a single layout, so each newline becomes one and a
    // multi-line value is measured with its breaks.
    text.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A column narrower than both text margins gives a width of 0 or less, so the line width
        // is held at 1.
        line.setLineWidth(std::max(1, width));
        height += line.height();
    }
    layout.endLayout();
    return int(std::ceil(height));
}
} // namespace

DetailWindow::DetailWindow(const Design &design, const Opening &opening)
    : design_(design), recordId_(opening.recordId) {
    setWindowTitle(QString::fromUtf8(design.caption));
    int listWidth = 5400;
    if (design.kind == Kind::Goods) {
        SSTab1 = new QTabWidget(this);
        SSTab1->setObjectName(QStringLiteral("SSTab1"));
        SSTab1->setGeometry(Twips::rect(-15, -15, 5625, 6705));
        auto *attributes = new QWidget;
        auto *intro = new QWidget;
        SSTab1->addTab(attributes, QStringLiteral("属性"));
        SSTab1->addTab(intro, QStringLiteral("介绍"));
        SSTab1->addTab(new QWidget, QStringLiteral("图片"));
        ListView1 = reportList(QStringLiteral("ListView1"), 0, 0, 5520, 6360);
        ListView1->setParent(attributes);
        ListView1->setGeometry(Twips::rect(0, 0, 5520, 6360));
        Text2 = new QPlainTextEdit(intro);
        Text2->setObjectName(QStringLiteral("Text2"));
        Text2->setReadOnly(true);
        Text2->setGeometry(Twips::rect(30, 0, 5490, 6330));
        // Text1 holds the record's attribute value string, which is later split across the
        // attribute rows; LoadRecord overwrites its initial text.
        Text1 = new QLineEdit(QStringLiteral("Text1"), this);
        Text1->setObjectName(QStringLiteral("Text1"));
        Text1->setGeometry(Twips::rect(885, 5955, 2820, 375));
        Text1->raise();
        listWidth = 5520;
    } else {
        ListView1 = reportList(QStringLiteral("ListView1"), 30, 60, 5400, 6225);
    }
    ListView1->setColumnCount(2);
    ListView1->setUniformRowHeights(false);
    ListView1->setWordWrap(true);
    ListView1->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("内容")});
    ListView1->setColumnWidth(0, Twips::toPx(design.nameWidth));
    // The value column takes the list width less the name column and 60 twips: goods 5520 - 1600 -
    // 60 = 3860, firm and brand 5400 - 1200 - 60 = 4140.
    ListView1->setColumnWidth(1, Twips::toPx(listWidth - design.nameWidth - 60));
    commandT = new QPushButton(QStringLiteral("退出[&E]"), this);
    commandT->setObjectName(QStringLiteral("commandT"));
    commandT->setGeometry(Twips::rect(4245, design.kind == Kind::Goods ? 6435 : 6405, 1170, 375));
    connect(commandT, &QPushButton::clicked, this, &DetailWindow::commandT_Click);
    DialogKeys::bind(this, nullptr, commandT);
}

FormBase *DetailWindow::open(const QString &window, qint32 recordId) {
    return Forms::load<DetailWindow>(window, Opening{recordId});
}

bool DetailWindow::showFor(const QString &window, qint32 recordId) {
    FormBase *details = open(window, recordId);
    if (!details) return false;
    TrayWaiting();
    details->showModal();
    CheckConnection();
    return true;
}

void DetailWindow::Form_Load() {
    const QIcon icon = ImageList2::icon(QStringLiteral("Shxi"));
    const QStringList labels = QString::fromUtf8(design_.labels).split(u'|');
    for (const QString &label : labels) {
        auto *row = new QTreeWidgetItem(ListView1, QStringList{label, QString()});
        row->setIcon(0, icon);
    }
    // Attribute rows appended later start at this index, so labelRows_ separates label rows from
    // attribute rows.
    labelRows_ = int(labels.size());
    const Outcome outcome = LoadRecord();
    // Goods attribute rows are appended whatever the read outcome, but only a shown record spreads
    // its value string over them.
    if (design_.kind == Kind::Goods) {
        LoadAttributeNames(session().OwnTradeId);
        if (outcome == Outcome::Shown) SpreadValues(Text1->text());
    }
    showWholeValues();
    // An empty form is never left without a word on why.
    if (outcome == Outcome::ReadFailed)
        MsgBox::show(ReadFailedText);
    else if (outcome == Outcome::NotFound)
        MsgBox::show(NotFoundText);
}

// A value wider than its column (a firm's introduction) is wrapped over as
// many lines as it needs, and the whole of it is the cell's tool tip.
void DetailWindow::showWholeValues() {
    // The value column gives up the room of the vertical scroll bar that
    // the taller rows bring, so no text runs under it.
    const int bar = ListView1->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    ListView1->setColumnWidth(ValueColumn, ListView1->columnWidth(ValueColumn) - bar);
    // For example, a 300 px column less a 17 px bar is 283 px, which leaves 283 - 12 = 271 px for
    // text inside both margins.
    const int width = ListView1->columnWidth(ValueColumn) - 2 * TextMargin;
    for (int k = 0; k < ListView1->topLevelItemCount(); ++k) {
        QTreeWidgetItem *row = ListView1->topLevelItem(k);
        const QString value = row->text(ValueColumn);
        row->setToolTip(ValueColumn, value);
        if (value.isEmpty()) continue;
        const int needed = wrappedHeight(ListView1->font(), value, width);
        // Only a value that needs more than one line gets a size hint, and that hint adds a margin
        // above and below.
        if (needed > ListView1->fontMetrics().height())
            row->setSizeHint(ValueColumn, QSize(width, needed + 2 * TextMargin));
    }
}

DetailWindow::Outcome DetailWindow::LoadRecord() {
    const auto records = GoodsSearchGateway::detail(design_.kind, recordId_);
    // Each row the answer holds is shown over the one before.
    for (const DetailRecord &record : records.value) {
        // value(k) gives an empty string past the end, so a record with fewer values than labels
        // leaves the remaining cells empty.
        for (int k = 0; k < labelRows_; ++k)
            ListView1->topLevelItem(k)->setText(ValueColumn, record.values.value(k));
        if (design_.kind == Kind::Goods) {
            Text2->setPlainText(record.introduction);
            Text1->setText(record.attributeValues);
        }
    }
    // A failed read is reported even when some rows came back and were written into the list.
    if (!records.ok()) return Outcome::ReadFailed;
    return records.value.isEmpty() ? Outcome::NotFound : Outcome::Shown;
}

bool DetailWindow::LoadAttributeNames(int tradeId) {
    const auto names = CategoryGateway::allAttributeNames(tradeId);
    const QIcon icon = ImageList2::icon(QStringLiteral("Shxi"));
    // Each name becomes a row keyed by its id plus " ID". When addRow hands back no row, no icon
    // is set.
    for (const LookupRow &name : names.value)
        if (QTreeWidgetItem *row =
                KeyedList::addRow(ListView1, name.id + QStringLiteral(" ID"), name.name.trimmed()))
            row->setIcon(0, icon);
    return names.ok();
}

void DetailWindow::SpreadValues(const QString &valueString) {
    // The rows past labelRows_ are the attribute rows. The string is split for that many, and a
    // cell whose part does not come back stays empty.
    const int attributes = ListView1->topLevelItemCount() - labelRows_;
    if (attributes <= 0) return;
    const QStringList values = ValueString::split(valueString, attributes);
    for (int k = 0; k < attributes; ++k)
        ListView1->topLevelItem(labelRows_ + k)->setText(ValueColumn, values.value(k));
}

void DetailWindow::commandT_Click() {
    unloadMe();
}
