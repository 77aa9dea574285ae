#pragma once
#include "gateways/categorygateway.h"
#include "platform/formbase.h"
#include "ui/partnerwindows.h"
#include "ui/pickercall.h"

#include <QList>
#include <QString>

class ColumnSort;
class GoodsList;
class PagedList;
class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class SplitPane;

// The goods search "商品检索": the goods all members publish on the portal,
// listed by category of the member's trade, by parts of their name, category
// and attributes, or as the goods of a firm or brand found by name; page by
// page with the load-more button. A right-click on a goods row takes its
// firm, brand and goods for the menu it pops up: detail windows opened for
// them, listings of the same name, brand or firm, and a new purchase order
// with the row's firm as supplier.
class FrmSelect : public FormBase {
    Q_OBJECT
public:
    FrmSelect();
    ~FrmSelect() override;
    bool isMdiChild() const override { return true; }
    QSize sizeHint() const override;
    void Form_Load() override;
    void Form_Unload() override;

    QToolBar *Toolbar1;
    QTabWidget *SSTab1;
    QTreeWidget *TreeView1;
    QList<QLineEdit *> TxtField1; // name, category, attributes
    QList<QLineEdit *> TxtField2; // name, address
    QList<QLineEdit *> TxtField3; // name, introduction
    QPushButton *Command1;
    QPushButton *Command2;
    QPushButton *Command3;
    QTreeWidget *ListView1; // goods
    QTreeWidget *ListView2; // firms
    QTreeWidget *ListView3; // brands
    QStatusBar *StatusBar1;
    QMenu *mnuGetx;
    PagedList *pages; // its button is Command5
    SplitPane *splitPane() const { return split_; }
    const ColumnSort &sort() const { return *sort_; }
    QString condition() const { return condition_; }

    // What the last right-click on a goods row took for its menu; it stays
    // until the next one.
    struct RowHandOver {
        PartnerFirm firm;
        qint32 brandId = 0;
        qint32 goodsId = 0;
    };
    const RowHandOver &handedOver() const { return handedOver_; }

    void TreeView1_MouseDown(const QPoint &pos);
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void ListView_MouseDown(QTreeWidget *list, const QPoint &pos);
    void ListView1_MouseUp(Qt::MouseButton button, const QPoint &globalPos);
    void ListView2_MouseUp();
    void ListView3_MouseUp();
    void ListView1_ColumnClick(int column);
    void mnuXimux_Click();
    void mnuChyex_Click();
    void mnuQiyex_Click();
    void mnuXimuy_Click();
    void mnuChyey_Click();
    void mnuQiyey_Click();
    void mnuGOHU_JH_Click();
    void Toolbar1_ButtonClick(QAction *button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildSearchTabs();
    QWidget *searchTab(const QString &caption, const QStringList &labels, const QString &boxName,
                       QList<QLineEdit *> &boxes, const QString &buttonName, QPushButton *&button);
    void placeLeftPane(int left, int top, int width, int height);
    void placeTabPage(QWidget *page);
    QAction *menuItem(const QString &name, const QString &caption);

    bool LoadCategoryLevel(QTreeWidgetItem *parent, qint64 parentId, const QString &tag);
    bool LoadGoodsPage(const QString &condition);
    bool LoadGoodsPageCount(const QString &condition);
    bool listNamed(QTreeWidget *list, const Gateway::PartialRows<LookupRow> &found,
                   const QString &iconName);
    void SetupColumns();
    void startGoodsListing(const QString &condition);
    void clearList(QTreeWidget *list);
    void showDetails(const QString &window, qint32 recordId);
    void tellOutcome(bool read, const QTreeWidget *list, const QString &noneText);
    bool online();

    SplitPane *split_;
    GoodsList *goods_;
    ColumnSort *sort_;
    PickerFlags detailFlags_;            // XimuxUsed, QyxxxUsed, CyxxxUsed
    QString condition_;                  // Condition
    QTreeWidgetItem *hitItem_ = nullptr; // HitItem
    QTreeWidget *hitList_ = nullptr;     // the list HitItem belongs to

    RowHandOver handedOver_;
};
