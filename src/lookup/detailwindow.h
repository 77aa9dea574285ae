#pragma once
#include "gateways/goodssearchgateway.h"
#include "lookup/pickerwindow.h"

#include <QString>

class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QTreeWidget;

// The read-only detail windows of one portal record: goods (frmGetXIMUX,
// "商品详细信息"), firm (frmGetQYXXX, "发行商详细信息") and brand (frmGetCYXXX,
// "品牌详细信息"). Each fetches its record by the id in a hand-over variable
// at its load, lists the values under their labels and unloads itself with
// "退出[&E]" or its close box, so that every opening fetches afresh.
class DetailWindow : public PickerWindow {
    Q_OBJECT
public:
    using Kind = GoodsSearchGateway::Detail;
    struct Design {
        Kind kind;
        const char *caption;
        const char *labels; // the label rows, separated by '|'
        int nameWidth;      // width of the column "名称" in twips
    };
    static const Design Goods, Firm, Brand;

    explicit DetailWindow(const Design &design);
    void Form_Load() override;

    QTreeWidget *ListView1;
    // The goods window only.
    QTabWidget *SSTab1 = nullptr;
    QPlainTextEdit *Text2 = nullptr;
    QLineEdit *Text1 = nullptr;

    void commandT_Click();

private:
    enum class Outcome { Shown, NotFound, ReadFailed };
    Outcome LoadRecord();
    void showWholeValues();
    bool LoadAttributeNames(int tradeId);
    void SpreadValues(const QString &valueString);
    int recordId() const;

    const Design &design_;
    int labelRows_ = 0;
};
