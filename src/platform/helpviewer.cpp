/*
 * Shows a .chm help file in a window. display opens the file, builds the contents tree from its
 * topic list, shows the default topic, then shows, raises and activates the window. Clicking a
 * tree item hands its stored path to showTopic, as does clicking a link with no scheme or the chm
 * scheme. showTopic reads that object and shows it decoded from GBK. The browser reads linked
 * pictures and pages from the same file.
 */
#include "platform/helpviewer.h"
#include "platform/windowplacement.h"

#include "base/apppaths.h"
#include "base/gbk.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QSplitter>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>

namespace {
// Reads linked pictures and pages out of the help file.
class ChmBrowser : public QTextBrowser {
public:
    ChmBrowser(HelpViewer *viewer, const ChmFile &chm) : viewer_(viewer), chm_(chm) {
        setOpenLinks(false);
        connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
            if (url.scheme().isEmpty() || url.scheme() == QStringLiteral("chm"))
                viewer_->showTopic(url.path());
        });
    }
    // Only resources without a scheme are read from the help file. HTML is decoded from GBK, and
    // other types such as pictures go back as raw bytes. An empty read falls back to the browser's
    // own loading.
    QVariant loadResource(int type, const QUrl &name) override {
        if (name.scheme().isEmpty()) {
            const QByteArray data = chm_.read(name.path());
            if (!data.isEmpty())
                return type == QTextDocument::HtmlResource ? QVariant(Gbk::decode(data))
                                                           : QVariant(data);
        }
        return QTextBrowser::loadResource(type, name);
    }

private:
    HelpViewer *viewer_;
    const ChmFile &chm_;
};
} // namespace

HelpViewer::HelpViewer(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HelpViewer"));
    setWindowTitle(AppInfo::title() + QStringLiteral(" 帮助"));
    auto *split = new QSplitter(this);
    tree_ = new QTreeWidget(split);
    tree_->setObjectName(QStringLiteral("Contents"));
    tree_->setHeaderHidden(true);
    browser_ = new ChmBrowser(this, chm_);
    browser_->setObjectName(QStringLiteral("Topic"));
    split->addWidget(tree_);
    split->addWidget(browser_);
    split->setStretchFactor(1, 3);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);
    connect(tree_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { showTopic(item->data(0, Qt::UserRole).toString()); });
    resize(760, 520);
}

bool HelpViewer::display(const QString &path, int, QString *error) {
    if (!QFileInfo::exists(path) || !chm_.open(path)) {
        if (error) *error = QStringLiteral("无法打开帮助文件 ") + path;
        return false;
    }
    tree_->clear();
    QList<QTreeWidgetItem *> parents;
    for (const ChmFile::Topic &t : chm_.topics()) {
        // parents is the chain of items from the top level down to the last item added. Cutting it
        // to the topic's level hangs the item under its nearest shallower one: levels 0,1,1,0 put
        // both 1s under the first 0 and the last 0 at the top.
        while (parents.size() > t.level)
            parents.removeLast();
        auto *item =
            parents.isEmpty() ? new QTreeWidgetItem(tree_) : new QTreeWidgetItem(parents.last());
        item->setText(0, t.name);
        item->setData(0, Qt::UserRole, t.local);
        parents.append(item);
    }
    tree_->expandAll();
    showTopic(chm_.defaultTopic());
    // A window already visible keeps its place and is only pulled back onto the screen; a hidden
    // one is placed as a new window.
    if (isVisible())
        WindowPlacement::keepOnScreen(this);
    else
        WindowPlacement::placeNewWindow(this);
    show();
    raise();
    activateWindow();
    return true;
}

void HelpViewer::showTopic(const QString &local) {
    QString object = local;
    // Drops an anchor, so "a/b.htm#s2" reads "a/b.htm". An object that reads empty leaves the
    // shown topic and current_ as they were.
    object.remove(QRegularExpression(QStringLiteral("#.*$")));
    if (object.startsWith(u'/')) object.remove(0, 1);
    const QByteArray data = chm_.read(object);
    if (data.isEmpty()) return;
    current_ = object;
    browser_->setHtml(Gbk::decode(data));
}
