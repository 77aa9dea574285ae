#pragma once
#include "gateways/goodssearchgateway.h"
#include "lookup/pickerwindow.h"

#include <QString>

class PagedList;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

// The paged pickers frmGetMUMU (brands, "选择品牌") and frmGetCYXX
// (manufacturers of the member's trade, "选择生产商"): page 1 at load, more
// pages by the load-more button, a search among the rows loaded so far, and
// the picked row handed back on accept.
class PagedPicker : public PickerWindow {
    Q_OBJECT
public:
    struct Design {
        const char *caption;
        GoodsSearchGateway::PickerList list;
        const char *word; // result boxes: Text<word>_id, Text<word>
    };
    static const Design Brands, Manufacturers;

    explicit PagedPicker(const Design &design);
    void Form_Load() override;

    QTreeWidget *ListView1;
    QLineEdit *Text1;
    QPushButton *Command1;
    QLineEdit *idBox;   // TextMumu_id, TextCyxx_id
    QLineEdit *nameBox; // TextMumu, TextCyxx
    PagedList *pages;   // its button is Command2

    QTreeWidgetItem *pickedItem() const { return pickedItem_; }

    void Command1_Click();
    void ListView1_MouseDown(Qt::MouseButton button, const QPoint &pos);
    void commandC_Click();
    void commandT_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void LoadPageCount();
    void LoadListPage(qint64 page);

    const Design &design_;
    QTreeWidgetItem *pickedItem_ = nullptr; // PickedItem
};
