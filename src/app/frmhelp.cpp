/*
 * Builds the help window: an exit toolbar, a topic tree and a text pane, all handed to a
 * SplitPane. Form_Load centres the frame in the main window's area, adds the root item and loads
 * the top-level topics through HelpGateway. Mouse presses on the tree's viewport reach
 * TreeView1_MouseDown through the event filter. A topic item loads its sub-topics on the first
 * press that finds it childless, and its text on every press. Each topic item carries its key
 * under KeyRole and the tag that marks it as a topic under TagRole; the root item has neither.
 */
#include "app/frmhelp.h"

#include "gateways/helpgateway.h"
#include "platform/forms.h"
#include "platform/twips.h"
#include "ui/exittoolbar.h"
#include "ui/imagelist.h"
#include "ui/splitpane.h"

#include <QAction>
#include <QEvent>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>

namespace {
const QString kRootText = QStringLiteral("欢迎使用凯瑞达帮助");
const QString kTopicTag = QStringLiteral("help");
// Appended to each topic's key when the item is made; the whole stored text is later handed to
// HelpGateway::topicId.
const QString kKeySuffix = QStringLiteral(" XID");

} // namespace

frmHELP::frmHELP() {
    setWindowTitle(QStringLiteral("系统帮助"));
    ImageList1 = ToolbarImages::make(style());

    Toolbar1 = ExitToolbar::create(this);
    connect(Toolbar1, &QToolBar::actionTriggered, this, &frmHELP::Toolbar1_ButtonClick);

    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setColumnCount(1);
    TreeView1->setRootIsDecorated(true);
    // Mouse presses arrive at the viewport, not at the tree widget itself, so the filter is
    // installed there.
    TreeView1->viewport()->installEventFilter(this);

    txtFields = new QPlainTextEdit(this);
    txtFields->setObjectName(QStringLiteral("txtFields"));
    txtFields->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);

    split_ = new SplitPane(this, {Toolbar1, StatusBar1, TreeView1, txtFields, nullptr}, 3180);
    resize(sizeHint());
}

QSize frmHELP::sizeHint() const {
    // Twips are converted to pixels so the window keeps its designed proportions.
    return {Twips::toPx(9570), Twips::toPx(6885)};
}

void frmHELP::Form_Load() {
    placeInMainWindow();
    // Topics sorted by their titles, lines from the root.
    TreeView1->setSortingEnabled(true);
    TreeView1->sortByColumn(0, Qt::AscendingOrder);
    auto *root = new QTreeWidgetItem(TreeView1);
    root->setText(0, kRootText);
    root->setIcon(0, ImageList1.value(QStringLiteral("Help")));
    root->setExpanded(true);
    // Parent id 0 asks the gateway for the top-level topics, which hang under the root item.
    LoadHelpNodes(root, 0);
}

// In the middle of the main window's inner area.
void frmHELP::placeInMainWindow() {
    QWidget *f = frame();
    const QWidget *area = Forms::mdiArea();
    // When the form has no frame of its own, or there is no MDI area, there is nothing to centre.
    if (f == this || !area) return;
    // The frame takes its size first, so the centring works from real sizes: an 800x600 area and a
    // 640x460 frame give the position (80, 70).
    f->adjustSize();
    f->move((area->width() - f->width()) / 2, (area->height() - f->height()) / 2);
}

bool frmHELP::LoadHelpNodes(QTreeWidgetItem *parent, qint64 parentId) {
    // Read once, and shared by every node this call adds.
    const QIcon icon = ImageList1.value(QStringLiteral("Help"));
    const Gateway::Status read =
        HelpGateway::topics(parentId, [&](const HelpGateway::Topic &topic) {
            auto *node = new QTreeWidgetItem(parent);
            node->setData(0, KeyRole, topic.key + kKeySuffix);
            node->setText(0, topic.title);
            node->setIcon(0, icon);
            node->setData(0, TagRole, kTopicTag);
            node->setExpanded(true);
        });
    return read.ok();
}

bool frmHELP::LoadHelpText(qint64 topicId) {
    const Gateway::Status read =
        HelpGateway::text(topicId, [this](const QString &text) { txtFields->setPlainText(text); });
    return read.ok();
}

// Any mouse button: a topic loads its sub-topics while it has none, and its
// text every time; the root node does nothing.
void frmHELP::TreeView1_MouseDown(const QPoint &pos) {
    QTreeWidgetItem *node = TreeView1->itemAt(pos);
    // The item is recorded even when the press hits empty space or the root.
    nodeHit_ = node;
    // The root and empty space carry no "help" tag and stop here.
    if (!node || node->data(0, TagRole).toString() != kTopicTag) return;
    const qint64 id = HelpGateway::topicId(node->data(0, KeyRole).toString());
    // Only a childless topic queries the gateway, so a topic with no sub-topics queries again on
    // each press.
    if (node->childCount() == 0) LoadHelpNodes(node, id);
    LoadHelpText(id);
}

void frmHELP::Toolbar1_ButtonClick(QAction *button) {
    // Only the action named "Exit" closes the window.
    if (button->objectName() == u"Exit") unloadMe();
}

bool frmHELP::eventFilter(QObject *watched, QEvent *event) {
    if (watched == TreeView1->viewport() && event->type() == QEvent::MouseButtonPress)
        TreeView1_MouseDown(static_cast<QMouseEvent *>(event)->position().toPoint());
    // The press is still passed on, so the tree selects the item as usual.
    return FormBase::eventFilter(watched, event);
}
