#pragma once
#include "platform/formbase.h"

class ItemEvents;
class QLabel;
class QLineEdit;
class QStatusBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class SplitPane;

// The survey editor "调查登记": the member's surveys on the left, each item's
// check box its published flag; the number, name and answer text of the
// current survey on the right.
class FrmQUST_WEB : public FormBase {
    Q_OBJECT
public:
    FrmQUST_WEB();
    bool isMdiChild() const override { return true; }
    void Form_Load() override;
    bool Form_QueryUnload() override;
    bool isDirty() const override { return Dirty; }
    // The designed size: the frame in the main window takes it when shown.
    QSize sizeHint() const override { return QSize(640, 400); }

    QToolBar *Toolbar1;
    QStatusBar *StatusBar1;
    QTreeWidget *ListView1;
    QWidget *Picture1;
    QLineEdit *txtFields[4];
    QLabel *Label1, *Label7, *Label3, *Label6;
    SplitPane *split;

    void ListView1_ItemCheck(QTreeWidgetItem *item);
    void ListView1_ItemClick(QTreeWidgetItem *item);
    void Toolbar1_ButtonClick(const QString &key);
    void txtFields_Change(int index);

    // The item whose survey the boxes show.
    QTreeWidgetItem *currentItem() const { return current_; }

private:
    void SetListColumns();
    void UpdateToolbar();
    bool LoadSurveyList();
    bool LoadSurvey(qint64 id);
    bool SaveSurvey();
    bool TrySaveSurvey();
    // With unsaved changes, asks whether to save them and saves on yes;
    // false when the member cancels.
    bool AskToSaveChanges();
    // Leaving the current survey for item: the question, then the load.
    // False when the member answered Cancel.
    bool openSurvey(QTreeWidgetItem *item);
    void placeBoxes();

    ItemEvents *events_ = nullptr;
    QTreeWidgetItem *current_ = nullptr;
    QString refusal_; // why the last save sent nothing; empty: a plain failure
    bool CanAdd = false;
    bool CanUpdate = false;
    bool Dirty = false;
};
