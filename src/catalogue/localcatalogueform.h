#pragma once
// The local catalogue windows: the member's goods (FrmXIMU) or services
// (FrmFUWU) kept in the local database, edited in field boxes beside a
// check-box list, saved locally and then uploaded to the portal when the
// member may. The two differ in table, boxes, captions and a few steps; a
// LocalCatalogueConfig says which.
#include "platform/formbase.h"
#include "localdb/recordset.h"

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
    // Where a saved or uploaded value comes from.
    struct Value {
        enum Kind { OwnLocalId, OwnFirmId, OwnFirmName, Box, BoxTrimmed, TagNumber, Checked };
        Kind kind;
        int box = -1;
    };
    struct Column {
        const char *name;
        Value value;
        // Sent only when the local copy holds a value: the portal keeps a
        // field the upload leaves out, so an empty local copy of it does not
        // wipe what the portal record has.
        bool onlyWhenHeld = false;
    };
    struct BoxConfig {
        int index;            // txtFields index
        const char *field;    // column shown ("" for box 0, the trade name)
        const char *tagField; // column kept in the box's tag, or ""
        const char *labelName;
        const char *caption;
        int labelLeft, labelTop, labelHeight;
        int boxLeft, boxTop, boxHeight;
    };

    QString caption;
    QString table;         // local table
    QString portalTable;   // stable of the upload
    QString newItemText;   // text of an added item
    bool canPrint = false; // toolbar key "Print" and the report rptXIMU
    QList<int> numericBoxes;
    QList<int> clearedByAdd; // boxes emptied by "Add" before its texts are put in
    QList<BoxConfig> boxes;
    QList<Column> localColumns; // written by a local save, in order
    QList<Column> uploadFields; // sent by the upload, in order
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
    void LoadList();
    bool ShowRecord(int id);
    void InitColumns();
    void UpdateToolbar();
    bool SaveRecordLocal();
    bool UploadRecord();
    bool UploadIntroduction();
    void AddRecord();
    void SaveRecord();
    void PrintCatalogue();

    QString boxText(int index) const;
    void setBoxText(int index, const QString &text);
    QVariant valueOf(const LocalCatalogueConfig::Value &value) const;
    QString uploadText(const LocalCatalogueConfig::Value &value) const;
    void status(const QString &text);

    LocalCatalogueConfig config_;
    LocalDb::RecordSetPtr ListRecords;
    bool checkFromClick_ = false;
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
