#pragma once
#include "lookup/pickerwindow.h"

#include <QString>

#include <optional>
#include <utility>

class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

// The attribute value editor "其它属性": the attribute names of the member's
// trade for the attribute set its call gives, each with its value, edited in
// place. Its tag carries the value string in (set by the caller before the
// show) and out (accept: the edited string; cancel: "").
class frmGetSHXI : public PickerWindow, public AttributeList {
    Q_OBJECT
public:
    frmGetSHXI();
    void Form_Load() override;
    void listAttributeSet(int kind) override;

    QTreeWidget *ListView1;
    QLineEdit *txtSelect;

    void ListView1_MouseDown(Qt::MouseButton button, const QPoint &pos);
    void ListView1_MouseUp(Qt::MouseButton button, const QPoint &pos);
    void txtSelect_GotFocus();
    void txtSelect_LostFocus();
    void commandC_Click();
    void commandT_Click();

protected:
    void Form_Activate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void LoadAttributeNames(int kind);
    void FillValues(const QString &valueString);

    QString valueList_;                   // ValueList
    QTreeWidgetItem *hitItem_ = nullptr;  // HitItem
    QTreeWidgetItem *editItem_ = nullptr; // EditItem
    // The trade and set the names were fetched for; none before the first.
    std::optional<std::pair<int, int>> loaded_;
};
