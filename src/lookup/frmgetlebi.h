#pragma once
#include "lookup/pickerwindow.h"

class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

// The category picker "选择类别": the categories of the member's trade as a
// tree under a root named after the trade, one level fetched per category
// when it is first pressed; the last pressed category is handed back.
class frmGetLEBI : public PickerWindow {
    Q_OBJECT
public:
    frmGetLEBI();
    void Form_Load() override;

    QTreeWidget *TreeView1;
    QLineEdit *TextLebi_id;
    QLineEdit *TextLebi;

    void TreeView1_MouseDown(Qt::MouseButton button, const QPoint &pos);
    void commandC_Click();
    void commandT_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void LoadChildCategories(QTreeWidgetItem *node, qint64 parentId);
    // What a press on a node does: a category takes its subcategories when
    // it has none yet and fills the boxes.
    void pickNode(QTreeWidgetItem *node);
};
