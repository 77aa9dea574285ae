#pragma once
// The statistics wizards "订单进货统计" (FrmQueryJIHU, the member's purchases)
// and "订单销售统计" (FrmQueryXISH, its sales): six steps (category, goods
// name, date range, partner, grouping, detail list) over the local order
// copies; Finish builds the shaped command of the chosen report and shows the
// report without a modal wait while the wizard stays open. The twins differ
// only in the direction and a few captions, which a StatWizardConfig holds.
#include "gateways/statfilters.h"
#include "platform/formbase.h"

#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

struct StatWizardConfig {
    struct Option {
        int index; // member of Option1
        QString caption;
        Stats::Kind kind;
    };
    QString caption;
    Stats::Direction direction;
    QString partnerCaption;  // label of comboDawe
    QList<Option> groupings; // step 4, in the order Finish tests them
    Option detail;           // step 5, tested last
};

class StatWizard : public FormBase {
    Q_OBJECT
public:
    explicit StatWizard(const StatWizardConfig &config);
    ~StatWizard() override;
    void Form_Load() override;

    // Controls (objectNames as the window's design names them).
    QTabWidget *SSTab1;
    QList<QLabel *> imgStep; // one picture a step
    QGroupBox *Frame1, *Frame2, *Frame3, *Frame4, *Frame5, *Frame6;
    QTreeWidget *TreeView1; // categories
    QTreeWidget *TreeView2; // goods names of the category clicked last
    QDateEdit *DTPickerFrom, *DTPickerTo;
    QLabel *LabelDawe;
    QComboBox *comboDawe; // partners; item data = partner id
    QMap<int, QRadioButton *> Option1;
    QWidget *picNav;
    QMap<int, QPushButton *> cmdNav; // 1 取消, 2 上一步, 3 下一步, 4 完成

    // Handlers.
    void cmdNav_Click(int index);
    void TreeView1_NodeClick(QTreeWidgetItem *node);
    void TreeView2_NodeClick(QTreeWidgetItem *node);

    int CurrentStep = 0;
    bool FinishEnabled = false;
    Stats::Condition OrderFilter;
    Stats::Condition CategoryFilter;
    Stats::Condition GoodsFilter;

private:
    void GoToStep(int step);
    void EnableNavButtons(int step);
    bool LoadPartnerCombo();
    bool LoadCategoryTree();
    bool LoadGoodsTree(const QString &category);
    void BuildStatReport();
    void ShowStatReport(Stats::Kind kind);
    // The id of the partner the combo names; none when its text is no listed partner.
    std::optional<qint64> SelectedPartnerId() const;
    void LoaderFailed(const std::exception &error);

    void buildSteps();
    QWidget *addStep(int step, const QString &caption);

    StatWizardConfig config_;
    QButtonGroup *options_;
};

// "订单进货统计": the orders in which the member buys.
class FrmQueryJIHU : public StatWizard {
    Q_OBJECT
public:
    FrmQueryJIHU();
};

// "订单销售统计": the orders in which the member sells.
class FrmQueryXISH : public StatWizard {
    Q_OBJECT
public:
    FrmQueryXISH();
};
