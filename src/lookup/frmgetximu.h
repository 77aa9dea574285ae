#pragma once
#include "platform/formbase.h"

#include <QList>
#include <QString>

#include <optional>

class ColumnSort;
class PagedList;
class QAction;
class QCheckBox;
class QFocusEvent;
class QLineEdit;
class QPushButton;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

// The supplier goods picker "选择商品": the published goods of the supplier
// it is opened for, page by page, with quantity, price and discount typed
// into the list in place. The caller opens it for its supplier, sets the
// window's tag to the goods ids the order holds (",12,57,"), which are marked
// at every show, shows it modally and then takes acceptedGoods.
// OK and cancel hide the window and keep the list and the edits.
class frmGetXIMU : public FormBase {
    Q_OBJECT
public:
    // Columns of ListView1 (0 is the row's text, the goods name).
    enum Column { Name, Category, Quantity, Price, Discount, DiscountNote, Pieces, Code, Number };

    // The supplier whose catalogue the picker lists.
    struct Opening {
        qint32 supplierId = 0;
    };
    explicit frmGetXIMU(const Opening &opening);
    ~frmGetXIMU() override;
    // Loads the picker for the goods of supplier firm supplierId, without
    // showing it. A picker already loaded keeps its list and reads its later
    // pages (load-more) of this supplier. nullptr when it cannot be loaded.
    static frmGetXIMU *open(qint32 supplierId);
    // Opened again while loaded (by the registry): the pages read from now on
    // (load-more) are those of the new supplier; the list keeps what it holds.
    void reopen(const Opening &opening);
    QSize sizeHint() const override;
    void Form_Load() override;

    QToolBar *Toolbar1;
    QTreeWidget *ListView1;
    QWidget *Picture1;
    QLineEdit *Text1;
    QPushButton *Command1;
    QCheckBox *CheckOK;
    QPushButton *commandC;
    QPushButton *commandT;
    QLineEdit *TxtInputSL; // quantity
    QLineEdit *TxtInputJG; // price
    QLineEdit *TxtInputZK; // discount
    PagedList *pages;      // its button is Command2

    // A listed goods row as the user left it: its key (the goods id followed
    // by " ID") and its cells as typed or received.
    struct PickedGoods {
        QString key;
        QString name;
        QString category;
        QString quantity;
        QString price;
        QString discount;
        QString discountNote;
        QString pieces;
        QString code;
        QString number;
    };
    // After OK (CheckOK set): every listed row in list order, whatever its
    // quantity; none after cancel or exit.
    std::optional<QList<PickedGoods>> acceptedGoods() const;
    // The rows a caller takes after OK: those whose quantity is not 0.
    QList<QTreeWidgetItem *> pickedRows() const;
    // What the editors accept as a number: decimal digits with an optional
    // sign and point, blanks around them ignored, in any locale.
    static bool isNumber(const QString &text);
    static double numberValue(const QString &text);

    void Form_Activate();
    void Command1_Click();
    void ListView1_ColumnClick(int column);
    void ListView1_MouseDown(const QPoint &pos);
    void ListView1_MouseUp(Qt::MouseButton button, const QPoint &pos);
    void commandC_Click();
    void commandT_Click();
    void Toolbar1_ButtonClick(QAction *button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool LoadListPage(qint64 page);
    bool LoadPageCount();
    QLineEdit *openEditor() const; // the editor now shown, or nullptr
    int editorColumn(const QLineEdit *editor) const;
    QString refusal(const QLineEdit *editor, const QString &text) const;
    bool acceptable(const QLineEdit *editor, const QString &text) const;
    bool Validate(QLineEdit *editor);
    bool commitEditor();
    bool leavesEditorOpen(const QFocusEvent *event) const;
    void LostFocus(QLineEdit *editor);
    void openEditorAt(QLineEdit *editor, int column);

    qint32 supplier_; // whose goods the next page request reads
    ColumnSort *sort_;
    QTreeWidgetItem *lastItem_ = nullptr; // LastItem
    QTreeWidgetItem *hitItem_ = nullptr;  // HitItem
    QTreeWidgetItem *editItem_ = nullptr; // EditItem
    bool validating_ = false;
    bool pressRefused_ = false; // the press whose release is swallowed
};
