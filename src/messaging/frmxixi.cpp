/*
 * Shows stored messages for browsing. The left list holds the logged-in member's contacts, the
 * right list the conversation with the contact clicked, and the lower box the full text of the
 * message clicked. Form_Load sets the columns, fills the contacts, shows the window and then loads
 * the peer message window. A contact click fetches its conversation into messages_; a message
 * click finds its row there by id and shows the untrimmed content. Column widths are refitted
 * whenever a list's viewport is resized.
 */
#include "messaging/frmxixi.h"
#include "base/session.h"
#include "messaging/frmpeer.h"

#include "app/dbfailure.h"
#include "platform/dberrorbox.h"
#include "platform/dialogkeys.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/twips.h"
#include "ui/splitpane.h"

#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>

namespace {
// Sets the object name and returns the same widget, so creating and naming fit in one expression.
template <class W> W *named(W *widget, const QString &name) {
    widget->setObjectName(name);
    return widget;
}

// The design's pane sizes, twips.
constexpr int ContactsWidth = 2600;
constexpr int MessagesHeight = 3300;

// The number in front of a list key ("12 ID").
qint32 keyNumber(const QString &key) {
    // A key without a blank is read whole. A key whose number part is not a number gives 0,
    // because toInt fails; "12 ID" gives 12.
    const qsizetype blank = key.indexOf(u' ');
    return key.left(blank < 0 ? key.size() : blank).toInt();
}

// The toolbar's 16-pixel picture, drawn at run time: a rounded blue square with a white bar across
// it.
QPixmap logo() {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(30, 90, 170));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(1, 1, 14, 14), 3, 3);
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(QPointF(4, 8), QPointF(12, 8));
    return pm;
}
} // namespace

frmXIXI::frmXIXI() {
    setWindowTitle(QStringLiteral("消息查询"));
    // The size comes from the fixed sizeHint below, before any child exists, so the panes are
    // first placed in the design size.
    resize(sizeHint());

    Toolbar1 = named(new QToolBar(this), QStringLiteral("Toolbar1"));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Made without a parent; addWidget puts it in the toolbar. The event filter turns a
    // left-button release on it into Image1_Click.
    Image1 = named(new QLabel, QStringLiteral("Image1"));
    Image1->setPixmap(logo());
    Image1->setContentsMargins(4, 0, 6, 0);
    Image1->installEventFilter(this);
    Toolbar1->addWidget(Image1);
    QAction *exit = Toolbar1->addAction(style()->standardIcon(QStyle::SP_DialogCloseButton),
                                        QStringLiteral("退出"));
    exit->setObjectName(QStringLiteral("Exit"));
    // The button's key is passed as text, so the toolbar button and the cancel key both go through
    // Toolbar1_ButtonClick.
    connect(exit, &QAction::triggered, this,
            [this] { Toolbar1_ButtonClick(QStringLiteral("Exit")); });

    ListView1 = named(new QTreeWidget(this), QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView2 = named(new QTreeWidget(this), QStringLiteral("ListView2"));
    ListView2->setRootIsDecorated(false);
    // The columns are fitted to the list's width whenever it changes (window
    // size, bars, a vertical scroll bar coming or going).
    for (QTreeWidget *list : {ListView1, ListView2}) {
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->header()->setStretchLastSection(false);
        // The filter watches the viewport, not the list, because the viewport's width is what
        // changes when the vertical scroll bar comes or goes.
        list->viewport()->installEventFilter(this);
    }
    Text1 = named(new QPlainTextEdit(this), QStringLiteral("Text1"));
    Text1->setReadOnly(true);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    StatusBar1 = named(new QStatusBar(this), QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);

    connect(ListView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { ListView1_ItemClick(item); });
    connect(ListView2, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { ListView2_ItemClick(item); });

    SplitPane::Panes panes;
    panes.toolbar = Toolbar1;
    panes.statusBar = StatusBar1;
    panes.left = ListView1;
    panes.right = ListView2;
    panes.lower = Text1;
    Panes = new SplitPane(this, panes, ContactsWidth, MessagesHeight);
    Panes->Form_Resize();
    // There is no default-key action; the cancel key exits like the toolbar button.
    DialogKeys::bind(this, std::function<void()>(),
                     [this] { Toolbar1_ButtonClick(QStringLiteral("Exit")); });
}

frmXIXI::~frmXIXI() = default;

// The panes are placed by hand, so the child frame takes its first size from here.
QSize frmXIXI::sizeHint() const {
    return QSize(Twips::toPx(9570), Twips::toPx(6885));
}

void frmXIXI::Form_Load() {
    SetupColumns();
    LoadContacts();
    // The peer window is loaded after this one is shown. Its load does not show it; it shows
    // itself when texts arrive.
    showModeless();
    Forms::load(QStringLiteral("frmPeer"));
}

void frmXIXI::SetupColumns() {
    // Column 1 has no heading and holds the direction. FitColumns sizes its first two columns only
    // when a list has exactly three.
    ListView2->setHeaderLabels({QStringLiteral("发布时间"), QString(), QStringLiteral("主题")});
    ListView1->setHeaderLabels({QStringLiteral("用户名称")});
    FitColumns(ListView1);
    FitColumns(ListView2);
}

// The columns share the list's visible width: the time and the direction
// take what their texts need (each at most a part of the width), the last
// column the rest. A text cut by its column shows whole in its tool tip.
void frmXIXI::FitColumns(QTreeWidget *list) {
    const int width = list->viewport()->width();
    const int columns = list->columnCount();
    // A list not yet laid out has viewport width 0 and is left alone; the next viewport resize
    // fits it.
    if (columns <= 0 || width <= 0) return;
    QAbstractItemModel *model = list->model();
    auto needed = [list, model](int c) {
        int w = list->header()->sectionSizeHint(c);
        for (int row = 0; row < model->rowCount(); ++row)
            w = std::max(w, list->sizeHintForIndex(model->index(row, c)).width());
        return w;
    };
    int used = 0;
    if (columns == 3) {
        // With a width of 500, the time column gets at most 200 and the direction at most 100. If
        // they need 150 and 40, the last column gets 500 - 190 = 310. A one-column list adds
        // nothing to used, so its only column takes the whole width.
        const int time = std::min(needed(0), width * 2 / 5);
        const int direction = std::min(needed(1), width / 5);
        list->setColumnWidth(0, time);
        list->setColumnWidth(1, direction);
        used = time + direction;
    } else {
        for (int c = 0; c + 1 < columns; ++c)
            used += list->columnWidth(c);
    }
    list->setColumnWidth(columns - 1, std::max(0, width - used));
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = list->topLevelItem(row);
        for (int c = 0; c < columns; ++c) {
            const QString text = item->text(c);
            const bool cut =
                text.contains(u'\n') ||
                list->sizeHintForIndex(model->index(row, c)).width() > list->columnWidth(c);
            // The tool tip is cleared where the text fits, so none is left over from a narrower
            // width. A text with a line break always counts as cut.
            item->setToolTip(c, cut ? text : QString());
        }
    }
}

void frmXIXI::LoadContacts() {
    ListView1->clear();
    const auto contacts = MessageGateway::contacts(session().OwnFirmId);
    // On failure the error is shown and the list stays empty. An empty result leaves it empty
    // without a notice.
    if (!contacts) {
        showDbFailure(contacts.status());
        return;
    }
    if (contacts->isEmpty()) return;
    for (const MessageGateway::Contact &contact : contacts.value()) {
        auto *item = new QTreeWidgetItem(ListView1, {contact.name});
        // Every contact gets the "LK" dot; no connection state is checked here. The contact id is
        // stored as a number and read back with toInt on click.
        item->setIcon(0, frmPeer::image(QStringLiteral("LK")));
        item->setData(0, Qt::UserRole, contact.id);
    }
    FitColumns(ListView1);
}

void frmXIXI::LoadMessages(qint32 partnerId) {
    ListView2->clear();
    // Both the list and messages_ are cleared first. After a failed fetch, neither the old
    // conversation nor its texts stay for ShowMessage.
    messages_.clear();
    const auto messages = MessageGateway::conversation(partnerId);
    if (!messages) {
        showDbFailure(messages.status());
        return;
    }
    messages_ = messages.value();
    if (messages_.isEmpty()) return;
    for (const MessageGateway::Stored &message : std::as_const(messages_)) {
        auto *item = new QTreeWidgetItem(
            ListView2,
            {message.time.trimmed(), message.sent ? QStringLiteral("发送") : QStringLiteral("接收"),
             message.content.trimmed()});
        item->setIcon(0, frmPeer::image(QStringLiteral("NL")));
        // The key "id ID" is read back by keyNumber when the row is clicked.
        item->setData(0, Qt::UserRole, QString::number(message.id) + QStringLiteral(" ID"));
    }
    FitColumns(ListView2);
}

void frmXIXI::ShowMessage(qint32 rowId) {
    // The search runs over the current conversation only. An id not found leaves Text1 as it was.
    // CR LF becomes LF because sent texts carry CR LF line ends.
    for (const MessageGateway::Stored &message : std::as_const(messages_)) {
        if (message.id != rowId) continue;
        Text1->setPlainText(
            QString(message.content).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        return;
    }
}

void frmXIXI::ListView1_ItemClick(QTreeWidgetItem *item) {
    if (item) LoadMessages(item->data(0, Qt::UserRole).toInt());
}

void frmXIXI::ListView2_ItemClick(QTreeWidgetItem *item) {
    if (item) ShowMessage(keyNumber(item->data(0, Qt::UserRole).toString()));
}

void frmXIXI::Toolbar1_ButtonClick(const QString &key) {
    if (key == u"Exit") unloadMe();
}

void frmXIXI::Image1_Click() {
    MsgBox::show(QStringLiteral("朗拓明远数码科技中心"), QMessageBox::Ok);
}

bool frmXIXI::eventFilter(QObject *watched, QEvent *e) {
    // Only a resize of either list's viewport refits that list's columns.
    if (e->type() == QEvent::Resize && ListView1 && ListView2) {
        if (watched == ListView1->viewport()) FitColumns(ListView1);
        if (watched == ListView2->viewport()) FitColumns(ListView2);
    }
    // Only a left-button release on the logo shows the box; presses and other buttons pass on.
    if (watched == Image1 && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton)
        Image1_Click();
    // Every event is still passed to the base class; this filter never consumes one.
    return FormBase::eventFilter(watched, e);
}
