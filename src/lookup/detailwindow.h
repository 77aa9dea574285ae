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
// "品牌详细信息"). Each is opened for a record id (open), fetches that record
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

    // The record a window shows.
    struct Opening {
        qint32 recordId = 0;
    };
    DetailWindow(const Design &design, const Opening &opening);
    void Form_Load() override;

    // Loads detail window `window` (frmGetXIMUX, frmGetQYXXX, frmGetCYXXX)
    // for the record recordId, without showing it; a window already loaded
    // keeps the record it shows. nullptr when it cannot be loaded.
    static FormBase *open(const QString &window, qint32 recordId);
    // Opens it so and shows it modal, with the tray waiting and the
    // connection checked afterwards; false when it could not be loaded.
    static bool showFor(const QString &window, qint32 recordId);
    // The record the window was opened for.
    qint32 recordId() const { return recordId_; }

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

    const Design &design_;
    const qint32 recordId_;
    int labelRows_ = 0;
};
