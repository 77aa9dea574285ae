#pragma once
#include "gateways/categorygateway.h"
#include "lookup/pickerwindow.h"

#include <QRect>
#include <QString>

#include <optional>

class QLineEdit;
class QMouseEvent;
class QTreeWidget;
class QTreeWidgetItem;

// The one-shot list pickers frmGetSHEN (provinces), frmGetAREA (areas of the
// province its call gives) and frmGetHAYE (trades): one list fetched at load
// (the areas: when the call gives the province), a press on a row fills the
// hidden id and name boxes, accept hides the window, cancel empties the
// boxes and hides it.
class ListPicker : public PickerWindow, public AreaList {
    Q_OBJECT
public:
    struct Design {
        const char *caption;
        CategoryGateway::PlaceList list;
        const char *word; // result boxes: Text<word>_id, Text<word>
        QRect listTwips;  // ListView1: left, top, width, height
        bool byProvince;  // lists the areas of the province its call gives
    };
    static const Design Provinces, Areas, Trades;

    explicit ListPicker(const Design &design);
    void Form_Load() override;
    // The areas picker lists the areas of provinceId; the other lists are
    // not listed for a province and stay as they are.
    void listAreasOf(qint64 provinceId) override;

    QTreeWidget *ListView1;
    QLineEdit *idBox;   // TextShen_id, TextArea_id, TextHaye_id
    QLineEdit *nameBox; // TextShen, TextArea, TextHaye

    void ListView1_MouseDown(Qt::MouseButton button, const QPoint &pos);
    void commandC_Click();
    void commandT_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void LoadList(qint64 provinceId);
    // What a press on a row does: the boxes take the row.
    void pickRow(QTreeWidgetItem *row);

    const Design &design_;
    std::optional<qint64> loadedProvince_; // the province the areas were fetched for
};
