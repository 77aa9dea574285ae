#pragma once
// The local catalogue windows: the member's goods (FrmXIMU) or services
// (FrmFUWU) kept in the local database, edited in field boxes beside a
// check-box list, saved locally and then uploaded to the portal when the
// member may. The two differ in table, boxes, captions and a few steps; a
// LocalCatalogueConfig says which.
#include "gateways/localcataloguegateway.h"
#include "platform/formbase.h"

#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class QLabel;
class QLineEdit;
class QStatusBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class SplitPane;

struct LocalCatalogueConfig {
    struct BoxConfig {
        int index; // txtFields index
        const char *labelName;
        const char *caption;
        int labelLeft, labelTop, labelHeight;
        int boxLeft, boxTop, boxHeight;
    };

    LocalCatalogueGateway::Family family = LocalCatalogueGateway::Family::Goods;
    QString caption;
    QString newItemText;                 // text of an added item
    bool canPrint = false;               // toolbar key "Print" and the report rptXIMU
    QList<int> numericBoxes;             // boxes whose local column holds a number
    QList<int> clearedByAdd;             // boxes emptied by "Add" before its texts are put in
    QList<QPair<int, QString>> addTexts; // then these texts (box 0: the trade name)
    QList<BoxConfig> boxes;              // the gateway names the column each box shows
};

class LocalCatalogueForm : public FormBase {
    Q_OBJECT
public:
    explicit LocalCatalogueForm(const LocalCatalogueConfig &config);
    bool isMdiChild() const override { return true; }
    void Form_Load() override;
    bool Form_QueryUnload() override;
    bool isDirty() const override { return Dirty; }

    // Controls (objectNames as the window's design names them).
    QTreeWidget *ListView1;
    QWidget *Picture1;
    QList<QLabel *> labels;     // in the order of the configured boxes
    QList<QWidget *> txtFields; // by index (8 multi-line); null where the window has none
    QToolBar *Toolbar1;
    QAction *Print = nullptr, *Add, *Save, *Exit;
    QStatusBar *StatusBar1;
    SplitPane *split;

    // Handlers.
    void ListView1_ItemClick(QTreeWidgetItem *item);
    void ListView1_ItemCheck(QTreeWidgetItem *item);
    void Toolbar1_ButtonClick(const QString &key);
    void txtFields_Change(int index);
    // True when the box may be left (Cancel = false).
    bool txtFields_Validate(int index);

    bool Dirty = false;
    bool CanAdd = false;
    bool CanSave = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool LoadList();
    bool ShowRecord(int id);
    void InitColumns();
    void UpdateToolbar();
    bool SaveRecordLocal();
    bool UploadRecord();
    bool UploadIntroduction();
    void AddRecord();
    void SaveRecord();
    void PrintCatalogue();

    // The number boxes hold numbers; otherwise the first that does not is
    // named in the message and takes the focus.
    bool numberBoxesValid();
    void refuseNotANumber(int index);
    QString boxText(int index) const;
    void setBoxText(int index, const QString &text);
    LocalCatalogueGateway::Fields fields() const;
    bool currentChecked() const;
    void status(const QString &text);
    QString localFailure() const;

    LocalCatalogueConfig config_;
    LocalCatalogueGateway gateway_;
    bool checkFromClick_ = false;
    QString refusal_; // why the last upload sent nothing; empty: a plain failure
    Gateway::Failure localFailure_ = Gateway::Failure::None; // of the last local save
};

// The goods window "商品登记(本地)".
class FrmXIMU : public LocalCatalogueForm {
    Q_OBJECT
public:
    FrmXIMU();
};

// The services window "服务登记(本地)".
class FrmFUWU : public LocalCatalogueForm {
    Q_OBJECT
public:
    FrmFUWU();
};
