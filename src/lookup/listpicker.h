#pragma once
#include "gateways/categorygateway.h"
#include "lookup/pickerwindow.h"

#include <QRect>
#include <QString>

class QLineEdit;
class QMouseEvent;
class QTreeWidget;
class QTreeWidgetItem;

// The one-shot list pickers frmGetSHEN (provinces), frmGetAREA (areas of the
// province in SelectedProvinceId) and frmGetHAYE (trades): one list fetched
// at load, a press on a row fills the hidden id and name boxes, accept hides
// the window, cancel empties the boxes and hides it.
class ListPicker : public PickerWindow {
    Q_OBJECT
public:
    struct Design {
        const char *caption;
        CategoryGateway::PlaceList list;
        const char *word;  // result boxes: Text<word>_id, Text<word>
        QRect listTwips;   // ListView1: left, top, width, height
        bool byProvince;   // lists the areas of SelectedProvinceId
        bool setsProvince; // a press sets SelectedProvinceId
    };
    static const Design Provinces, Areas, Trades;

    explicit ListPicker(const Design &design);
    void Form_Load() override;

    QTreeWidget *ListView1;
    QLineEdit *idBox;   // TextShen_id, TextArea_id, TextHaye_id
    QLineEdit *nameBox; // TextShen, TextArea, TextHaye

    void ListView1_MouseDown(Qt::MouseButton button, const QPoint &pos);
    void commandC_Click();
    void commandT_Click();

protected:
    void Form_Activate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void LoadList();
    // What a press on a row does: the boxes take the row.
    void pickRow(QTreeWidgetItem *row);

    const Design &design_;
    int loadedProvince_ = 0;
};
