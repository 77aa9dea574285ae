#pragma once
// What the content window tests share: the member logged in through the
// portal's login request, clicks on list and tree items, and the requests
// of the emulator's log as "NAME=value" lines.
#include "base/config.h"
#include "base/session.h"
#include "emulatorfixture.h"
#include "net/portalread.h"
#include "net/portalrequests.h"
#include "sessionwriter.h"

#include <QAction>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

namespace ContentTest {
// Logs the member in with the request the login window sends (through the
// client's own transfer, so the portal's session stays with it) and takes the
// member state from the answer as the login does.
inline bool login(const EmulatorFixture &portal, const QString &number, const QString &password) {
    Config::WebRoot = portal.webRoot();
    if (session().FetchMode == 0) testSession().FetchMode = 2;
    QStringList cells;
    if (!PortalRead::lastRow(PortalRequest::loginAddress(number, password), 7, cells)) return false;
    bool ok = false;
    testSession().OwnFirmId = cells.value(0).toInt(&ok);
    if (!ok || session().OwnFirmId == 0) return false;
    testSession().OwnUserNo = cells.value(1);
    testSession().OwnFirmName = cells.value(2);
    testSession().FetchMode = cells.value(3).toInt();
    testSession().OwnTradeId = cells.value(4).toInt();
    testSession().OwnTradeName = cells.value(5);
    testSession().MemberLevel = cells.value(6).toInt();
    testSession().LoggedIn = true;
    testSession().LoginMode = 1;
    return true;
}

// The seeded demo member (firm 1, VIP), at another level when asked.
inline bool loginDemo(const EmulatorFixture &portal, int level = 2) {
    portal.exec(QStringLiteral("UPDATE qyxx SET member_level = ? WHERE id = ?"),
                {level, EmulatorFixture::DemoId});
    return login(portal, QString::fromLatin1(EmulatorFixture::DemoNumber),
                 QString::fromLatin1(EmulatorFixture::DemoPassword));
}

// A left click on the item's label, as the member gives it.
inline void click(QTreeWidget *tree, QTreeWidgetItem *item) {
    tree->scrollToItem(item);
    // The row's right end, or the viewport's when the row is wider than the tree.
    const QRect r = tree->visualItemRect(item) & tree->viewport()->rect();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 4, r.center().y()));
}

// A left click on the item's check box, at the start of its label's cell.
inline void clickCheckBox(QTreeWidget *tree, QTreeWidgetItem *item) {
    tree->scrollToItem(item);
    const QRect r = tree->visualItemRect(item);
    QStyleOptionViewItem option;
    option.initFrom(tree->viewport());
    option.rect = r;
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay |
                      QStyleOptionViewItem::HasDecoration;
    option.decorationSize = tree->iconSize().isValid() ? tree->iconSize() : QSize(16, 16);
    const QRect box =
        tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, box.center());
}

// The texts of a node's children, in order.
inline QStringList childTexts(QTreeWidgetItem *node) {
    QStringList out;
    for (int i = 0; i < node->childCount(); ++i)
        out << node->child(i)->text(0);
    return out;
}

inline QTreeWidgetItem *childByText(QTreeWidgetItem *parent, const QString &text) {
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == text) return parent->child(i);
    return nullptr;
}

inline QAction *button(QWidget *window, const QString &key) {
    auto *bar = window->findChild<QToolBar *>(QStringLiteral("Toolbar1"));
    if (!bar) return nullptr;
    for (QAction *a : bar->actions())
        if (a->objectName() == key) return a;
    return nullptr;
}

// "NAME=value" for each parameter, names in upper case.
inline QStringList params(const RequestLogEntry &entry) {
    QStringList out;
    for (const auto &p : entry.params)
        out << p.first.toUpper() + u'=' + p.second;
    return out;
}

// The requests after the login, each as "METHOD page NAME=value ...".
inline QStringList requestLines(const EmulatorFixture &portal) {
    QStringList out;
    for (const RequestLogEntry &e : portal.requests()) {
        if (e.page.contains(QStringLiteral("_vti_login2"), Qt::CaseInsensitive)) continue;
        out << e.method + u' ' + e.page + u' ' + params(e).join(u' ');
    }
    return out;
}
} // namespace ContentTest
