/*
 * Runs both the news editor and the document editor, with the differences held in a
 * TreeEditorConfig. Form_Load adds one root with id 0 and fetches its children. A click fetches a
 * node's children if it shows none, takes the node's tag as the add and update rights, and shows
 * its body. Add puts a keyless own entry under the node clicked or checked last. Update checks
 * both texts, stores the selected node, keys it with the stored id and then posts its body under
 * that id.
 */
#include "content/frmtreeeditor.h"

#include "base/session.h"
#include "content/contentparts.h"
#include "content/itemevents.h"
#include "content/keyeditems.h"
#include "gateways/portaltext.h"
#include "net/ras.h"
#include "platform/forms.h"
#include "ui/onlinecheck.h"
#include "ui/splitpane.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>

namespace {
// Tag of the root, which gives no rights, and tag of portal-wide entries, which allow adding only;
// the firm's own entries carry config_.ownTag instead.
const QString Bume = QStringLiteral("bume");
const QString Glob = QStringLiteral("glob");
const QString Saved = QStringLiteral("保存成功！！！");
const QString NotSaved = QStringLiteral("保存失败！！！");
} // namespace

// News: own entries are tagged "xiwe", the root starts unchecked and the add right is held from
// load; documents below differ in all three.
TreeEditorConfig TreeEditorConfig::news() {
    return {NewsGateway::Family::News,
            QStringLiteral("xiwe"),
            QStringLiteral("新闻登记"),
            QStringLiteral("新闻"),
            false,
            true,
            QStringLiteral("新添新闻")};
}

TreeEditorConfig TreeEditorConfig::documents() {
    return {NewsGateway::Family::Documents,
            QStringLiteral("docu"),
            QStringLiteral("文件登记"),
            QStringLiteral("文档"),
            true,
            false,
            QStringLiteral("新添文件")};
}

FrmTreeEditor::FrmTreeEditor(TreeEditorConfig config)
    : config_(std::move(config)), gateway_(config_.family) {
    setWindowTitle(config_.caption);
    Toolbar1 = ContentParts::toolbar(this,
                                     {{QStringLiteral("增加"), QStringLiteral("Add"), "Add"},
                                      {QStringLiteral("保存"), QStringLiteral("Update"), "Save"},
                                      {QStringLiteral("退出"), QStringLiteral("Exit"), "Exit"}},
                                     [this](const QString &key) { Toolbar1_ButtonClick(key); });
    StatusBar1 = ContentParts::statusBar(this);
    TreeView1 = ContentParts::treeView(this);
    txtFields_0 = new QPlainTextEdit(this);
    txtFields_0->setObjectName(QStringLiteral("txtFields_0"));
    // Clicks and checks arrive through ItemEvents, so a click on a check box runs only
    // TreeView1_NodeCheck.
    events_ = new ItemEvents(
        TreeView1, [this](QTreeWidgetItem *n) { TreeView1_NodeClick(n); },
        [this](QTreeWidgetItem *n) { TreeView1_NodeCheck(n); });
    split = new SplitPane(this, {Toolbar1, StatusBar1, TreeView1, txtFields_0}, 3000);
    resize(640, 440);
}

void FrmTreeEditor::Form_Load() {
    // The member's own records: another member's login closes the window.
    Forms::markMemberCache(objectName());
    // These are the rights before any click: the config's add right and never update; each click
    // or check then replaces them through setRights.
    CanAdd = config_.canAddAtLoad;
    CanUpdate = false;
    UpdateToolbar();
    // Root lines; a single root, so the sorted top level keeps the answer
    // order below it.
    TreeView1->setRootIsDecorated(true);
    // The key "0 ID" gives the root id 0, which is the parent id its children are fetched with;
    // its Bume tag turns both rights off while it is the node clicked.
    QTreeWidgetItem *root =
        KeyedItems::add(TreeView1, nullptr,
                        {QStringLiteral("0 ID"), config_.rootText, QStringLiteral("Lebi"), Bume,
                         true, config_.rootChecked, true});
    root->setExpanded(true);
    LoadChildNodes(root, 0);
    showModeless();
}

// A tag that matches none of the three leaves both rights as they were.
void FrmTreeEditor::setRights(const QString &tag) {
    if (tag == config_.ownTag) {
        CanAdd = true;
        CanUpdate = true;
    } else if (tag == Glob) {
        CanAdd = true;
        CanUpdate = false;
    } else if (tag == Bume) {
        CanAdd = false;
        CanUpdate = false;
    }
}

void FrmTreeEditor::UpdateToolbar() {
    // Add needs member level 2 as well as the add right; Update needs only the update right.
    ContentParts::button(Toolbar1, QStringLiteral("Add"))
        ->setEnabled(session().MemberLevel == 2 && CanAdd);
    ContentParts::button(Toolbar1, QStringLiteral("Update"))->setEnabled(CanUpdate);
}

bool FrmTreeEditor::LoadChildNodes(QTreeWidgetItem *node, qint64 parentId) {
    return gateway_
        .children(parentId,
                  [&](const NewsGateway::Entry &entry) {
                      // Each entry becomes a child keyed "<id> ID" and tagged own or portal-wide;
                      // a key already in the tree is not added again, and the callback returns
                      // false.
                      const KeyedItems::Spec spec{entry.id + QStringLiteral(" ID"),
                                                  entry.title,
                                                  QStringLiteral("Ximu"),
                                                  entry.own ? config_.ownTag : Glob,
                                                  true,
                                                  entry.published,
                                                  true};
                      return KeyedItems::add(TreeView1, node, spec) != nullptr;
                  })
        .ok();
}

bool FrmTreeEditor::LoadBody(qint64 id) {
    return ContentParts::showText(txtFields_0, gateway_.body(id));
}

void FrmTreeEditor::TreeView1_NodeClick(QTreeWidgetItem *node) {
    if (!CheckConnectionForClick()) return;
    setRights(KeyedItems::tag(node));
    // A node whose fetch brought nothing is fetched again on every click.
    if (node->childCount() == 0) LoadChildNodes(node, KeyedItems::id(node));
    UpdateToolbar();
    LoadBody(KeyedItems::id(node));
    // This is set last; Add puts its new node under this one.
    CurrentNode = node;
}

void FrmTreeEditor::TreeView1_NodeCheck(QTreeWidgetItem *node) {
    if (!CheckConnectionForClick()) return;
    // The checked node is made current because SaveNode stores the current item, not CurrentNode;
    // a check fetches no children.
    if (TreeView1->currentItem() != node) TreeView1->setCurrentItem(node);
    setRights(KeyedItems::tag(node));
    UpdateToolbar();
    LoadBody(KeyedItems::id(node));
    CurrentNode = node;
}

void FrmTreeEditor::Toolbar1_ButtonClick(const QString &key) {
    if (key == u"Add") {
        if (!CurrentNode) return;
        // The new node has no key, so its id is 0 until SaveNode keys it with the stored id; the
        // own tag lets it be saved.
        QTreeWidgetItem *added =
            KeyedItems::add(TreeView1, CurrentNode,
                            {QString(), config_.newText, QStringLiteral("Lebi"), config_.ownTag,
                             true, false, true});
        CurrentNode->setExpanded(true);
        TreeView1->setCurrentItem(added);
        txtFields_0->setPlainText(config_.newText);
        CanUpdate = true;
        UpdateToolbar();
    } else if (key == u"Update") {
        // Title and body are checked before either goes: a body the portal
        // cannot keep must not follow a title already stored.
        if (const QString refused = unsendableText(); !refused.isEmpty()) {
            StatusBar1->showMessage(refused);
            return;
        }
        // The body goes up only under the id the record was stored with, and
        // the save counts only when the body arrived too.
        const bool saved = SaveNode() && SaveBody();
        StatusBar1->showMessage(saved ? Saved : NotSaved);
    } else if (key == u"Exit") {
        unloadMe();
    }
}

bool FrmTreeEditor::SaveNode() {
    QTreeWidgetItem *s = TreeView1->currentItem();
    // The rights of the node that is stored, whichever was clicked last:
    // only the firm's own entries are written, never a portal-wide one.
    if (!s || KeyedItems::tag(s) != config_.ownTag) return false;
    // The gateway gets the node's id (0 if never stored), its parent's id, the title and the
    // published flag. The callback keys the node with the stored id and returns false when another
    // node already holds that key.
    return gateway_
        .save(KeyedItems::id(s), KeyedItems::id(s->parent()), s->text(0), KeyedItems::checked(s),
              [&](const QString &id) {
                  return KeyedItems::setKey(TreeView1, s, id + QStringLiteral(" ID"));
              })
        .ok();
}

QString FrmTreeEditor::unsendableText() const {
    const QTreeWidgetItem *s = TreeView1->currentItem();
    if (!s) return QString();
    const Gateway::Status texts = NewsGateway::checkTexts(s->text(0), bodyText());
    // Only a refusal for unsendable characters becomes a message; any other result lets the save
    // proceed.
    if (texts.failure() != Gateway::Failure::Unsendable) return QString();
    const QString where = texts.field() == u"DOCU_NO" ? QStringLiteral("标题")
                          : texts.field() == u"DOCU"  ? QStringLiteral("正文")
                                                      : QString();
    return PortalText::message(where, texts.detail());
}

QString FrmTreeEditor::bodyText() const {
    // Line breaks travel as carriage return and line feed ("<br>" on the portal).
    QString text = txtFields_0->toPlainText();
    // For example, "a\nb" is sent as "a\r\nb"; the same text is both checked and posted.
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

bool FrmTreeEditor::SaveBody() {
    QTreeWidgetItem *s = TreeView1->currentItem();
    if (!s) return false;
    return gateway_.postBody(KeyedItems::id(s), bodyText()).ok();
}
