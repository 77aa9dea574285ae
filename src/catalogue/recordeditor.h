#pragma once
#include "gateways/cataloguegateway.h"
#include "platform/formbase.h"
#include "ui/pickercall.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>

class PagedList;
class PageView;
class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStatusBar;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class SplitPane;

// What tells one portal record window from another: its record family,
// texts, boxes and pickers. The family's tables, the cells of its record and
// the values of its save are the gateway's (CatalogueGateway); they name the
// boxes by their numbers.
struct EditorDesign {
    // A short field box on the tab "基本", with its label.
    struct Box {
        int index;
        QString label;
        QString labelName; // objectName of the label; empty: no label
        int top;           // twips
        bool visible = true;
        bool numeric = false;
    };
    enum class Picker { Category, BrandOrMaker, Province, Area, Attributes };
    struct PickerButton {
        QString name; // Command1, ...
        Picker picker;
        int box;
        bool flagged;          // the window unloads the picker with itself
        bool bothBoxes = true; // a pick needs the id and the name box filled
        int left = -1;         // twips; -1: at the right end of its box
        int top = -1;          // twips; -1: the box's top
    };

    CatalogueGateway::Family family = CatalogueGateway::Family::Goods;
    QString caption;
    QString addText;
    QString nameColumn; // caption of the list's first column
    int attributeKind = 0;
    int addMinLevel = 0; // Add is enabled from this member level on
    bool paged = true;
    bool pictureAlways = false; // false: only when ViewPict is 1
    int labelLeft = 75;
    int boxLeft = 930;
    int nameBox = 2; // the box whose text is the list text
    int introBox = 8;
    int messageBox = 10;
    QList<Box> boxes;
    QList<PickerButton> pickers;
    // Add: the boxes emptied (texts and tags), then the defaults.
    QList<int> addClears;
    QList<QPair<int, QString>> addDefaults;
};

// The portal record editor: a check-box list of the member's records of one
// portal table on the left (paged, with the load-more button), a split bar,
// and on the right the tabs "基本", "介绍", "图片", "留言" with the field
// boxes `txtFields_n`, the introduction, the picture and the message of the
// record shown. Every box change marks the window changed (`Dirty`); leaving
// a changed record or closing asks "数据尚未保存，是否保存". A save sends the
// record, posts both long texts under the stored id and, where the family
// has a local table, keeps a copy there.
class RecordEditor : public FormBase {
    Q_OBJECT
public:
    explicit RecordEditor(EditorDesign design);
    ~RecordEditor() override;

    bool isMdiChild() const override { return true; }
    void Form_Load() override;
    bool Form_QueryUnload() override;
    void Form_Unload() override;
    bool isDirty() const override { return Dirty; }
    QSize sizeHint() const override;

    const EditorDesign &design() const { return design_; }
    // The list item whose record the boxes hold; nullptr before the first.
    QTreeWidgetItem *recordShown() const { return shown_; }
    // The id of an item: the leading number of its key, 0 without one.
    static qint64 itemId(const QTreeWidgetItem *item);

    // Handlers.
    void ListView1_ItemClick(QTreeWidgetItem *item);
    void ListView1_ItemCheck(QTreeWidgetItem *item);
    void Toolbar1_ButtonClick(QAction *button);
    void txtFields_Change(int index);
    bool txtFields_Validate(int index);
    void Command5_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    QLineEdit *shortBox(const EditorDesign::Box &box, QWidget *page);
    QPlainTextEdit *longBox(int index, QWidget *page);
    QString boxText(int index) const;
    void setBoxText(int index, const QString &text);
    QObject *box(int index) const;
    void placeBoxes();

    bool LoadPageCount();
    void LoadListPage(qint64 page);
    void LoadWholeList();
    QTreeWidgetItem *addListRow(const CatalogueGateway::ListRow &row, qint64 page);
    bool LoadRecord(qint64 id);
    void InitColumns();
    void UpdateToolbar();
    void AddRecord();
    // Before the boxes take another record (a click, a tick, Add): when the
    // record shown has changes, asks "数据尚未保存，是否保存". Yes saves it
    // (the result in the status bar), No drops the changes; false on Cancel,
    // when the record shown stays.
    bool AskToLeaveRecord();
    bool SaveRecord();
    bool UploadRecord();
    bool UploadText(int box, CatalogueGateway::Text which);
    CatalogueGateway::Fields fields() const;
    bool shownChecked() const;
    bool numericBoxesValid();
    void showPicture(qint64 id);
    void pickerClick(const EditorDesign::PickerButton &button);
    // The id in the tag of the province box (0: none), whose areas the area
    // picker lists.
    qint64 provinceShown() const;
    void reportSave(bool ok);
    // Keeps what the member is told about a save that sent nothing because a
    // text holds characters the portal cannot keep (other failures: nothing).
    void noteRefusal(const Gateway::Status &status);
    // The caption that names box index to the member; empty when it has none.
    QString boxCaption(int index) const;
    void setChecked(QTreeWidgetItem *item, bool checked);

public:
    QToolBar *Toolbar1 = nullptr;
    QTreeWidget *ListView1 = nullptr;
    QTabWidget *SSTab1 = nullptr;
    PageView *WebBrowserPICT = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QHash<int, QLineEdit *> shortBoxes;
    QHash<int, QPlainTextEdit *> longBoxes;
    QList<QToolButton *> pickerButtons;

private:
    EditorDesign design_;
    CatalogueGateway gateway_;
    SplitPane *split_ = nullptr;
    PagedList *pages_ = nullptr;
    QHash<QString, QIcon> ImageList1;
    PickerFlags flags_;
    QTreeWidgetItem *shown_ = nullptr;
    QTreeWidgetItem *checkedNow_ = nullptr; // a tick, whose click is not a record click
    bool CanAdd = true;
    bool CanUpdate = false;
    bool Dirty = false;
    int filling_ = 0; // the program is writing list items
    QString refusal_; // why the last save sent nothing; empty: a plain failure
};
