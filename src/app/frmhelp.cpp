#include "app/frmhelp.h"

#include "ui/exittoolbar.h"
#include "platform/forms.h"
#include "ui/imagelist.h"
#include "net/portalread.h"
#include "net/portalrequests.h"
#include "ui/splitpane.h"
#include "platform/twips.h"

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
    LoadHelpNodes(root, 0);
}

// In the middle of the main window's inner area.
void frmHELP::placeInMainWindow() {
    QWidget *f = frame();
    const QWidget *area = Forms::mdiArea();
    if (f == this || !area) return;
    f->adjustSize();
    f->move((area->width() - f->width()) / 2, (area->height() - f->height()) / 2);
}

bool frmHELP::LoadHelpNodes(QTreeWidgetItem *parent, qint64 parentId) {
    const QString address = PortalRequest::fieldQuery(
        PortalRequest::Folder::Login, QStringLiteral("HELP"), QStringLiteral("id,help_no,"),
        QStringLiteral("P_ID=") + PortalValue::number(parentId));
    const QIcon icon = ImageList1.value(QStringLiteral("Help"));
    return PortalRead::rows(address, 2, [&](const QStringList &cells) {
        auto *node = new QTreeWidgetItem(parent);
        node->setData(0, KeyRole, cells.at(0) + kKeySuffix);
        node->setText(0, cells.at(1));
        node->setIcon(0, icon);
        node->setData(0, TagRole, kTopicTag);
        node->setExpanded(true);
    });
}

bool frmHELP::LoadHelpText(qint64 topicId) {
    const QString address = PortalRequest::fieldQuery(
        PortalRequest::Folder::Login, QStringLiteral("HELP"), QStringLiteral("help,"),
        QStringLiteral("ID=") + PortalValue::number(topicId));
    return PortalRead::rows(
        address, 1, [this](const QStringList &cells) { txtFields->setPlainText(cells.at(0)); });
}

// Any mouse button: a topic loads its sub-topics while it has none, and its
// text every time; the root node does nothing.
void frmHELP::TreeView1_MouseDown(const QPoint &pos) {
    QTreeWidgetItem *node = TreeView1->itemAt(pos);
    nodeHit_ = node;
    if (!node || node->data(0, TagRole).toString() != kTopicTag) return;
    const qint64 id = PortalValue::leadingNumber(node->data(0, KeyRole).toString());
    if (node->childCount() == 0) LoadHelpNodes(node, id);
    LoadHelpText(id);
}

void frmHELP::Toolbar1_ButtonClick(QAction *button) {
    if (button->objectName() == u"Exit") unloadMe();
}

bool frmHELP::eventFilter(QObject *watched, QEvent *event) {
    if (watched == TreeView1->viewport() && event->type() == QEvent::MouseButtonPress)
        TreeView1_MouseDown(static_cast<QMouseEvent *>(event)->position().toPoint());
    return FormBase::eventFilter(watched, event);
}
