/*
 * Runs a six-step wizard that narrows the order statistics and shows the chosen report. The
 * constructor builds the steps as pages of a QTabWidget whose tab strip is hidden, and routes four
 * navigation buttons to cmdNav_Click. Form_Load resets the state and fills the category tree and
 * the partner combo through StatisticsGateway. It shows the window only when both loads succeed. A
 * load failure shows the database error and closes the wizard. Category clicks reload the goods
 * list and set CategoryFilter, and goods clicks set GoodsFilter. Finish builds OrderFilter from
 * the dates and partner, then ShowStatReport fetches the data for each checked option and gives it
 * to the report of that name. FrmQueryJIHU and FrmQueryXISH differ only in their StatWizardConfig.
 */
#include "orders/statwizard.h"

#include "platform/dberrorbox.h"
#include "base/session.h"
#include "gateways/statisticsgateway.h"
#include "localdb/dberror.h"
#include "orders/dbfailure.h"
#include "orders/statreports.h"
#include "platform/dialogkeys.h"
#include "platform/msgbox.h"
#include "platform/reportdocument.h"
#include "platform/twips.h"
#include "ui/imagelist.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

namespace {
// Node tag of the goods names.
const QString kGoodsTag = QStringLiteral("ximu");
// The item data role that marks goods nodes; TreeView2_NodeClick sets GoodsFilter only for nodes
// carrying kGoodsTag in it.
constexpr int TagRole = Qt::UserRole + 2;

// The window in twips: the step pages above, the navigation bar at the foot.
constexpr int kWidth = 7080;
// The window is kPageHeight + kNavHeight = 4740 twips high: the pages fill the top 4140, and the
// button bar fills the rest.
constexpr int kPageHeight = 4140;
constexpr int kNavHeight = 600;

// The picture of a step: its number on a coloured panel.
QPixmap stepPicture(int step, const QSize &size) {
    // The pixmap takes the label's own size, so the panel fills the picture area. A transparent
    // fill keeps the rounded corners clear.
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, size.height());
    fill.setColorAt(0, QColor(70, 120, 190));
    fill.setColorAt(1, QColor(20, 50, 110));
    p.setBrush(fill);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0, 0, size.width(), size.height()), 6, 6);
    // The circle is two thirds of the width, centred, a fifth of the height down. For a 90 px wide
    // picture, d = 60, the circle starts at x 15, and the digit is 30 px high.
    const int d = size.width() * 2 / 3;
    const QRect circle((size.width() - d) / 2, size.height() / 5, d, d);
    p.setBrush(QColor(255, 255, 255, 40));
    p.setPen(QPen(Qt::white, 2));
    p.drawEllipse(circle);
    QFont font = p.font();
    font.setPixelSize(d / 2);
    font.setBold(true);
    p.setFont(font);
    p.drawText(circle, Qt::AlignCenter, QString::number(step + 1));
    font.setPixelSize(12);
    font.setBold(false);
    p.setFont(font);
    // The total of six is fixed and matches the steps 0 to 5 that buildSteps adds.
    p.drawText(QRect(0, circle.bottom() + 12, size.width(), 20), Qt::AlignHCenter,
               QStringLiteral("%1 / 6").arg(step + 1));
    return pixmap;
}

// A flat list: no header and no root decoration, placed inside its step's frame.
QTreeWidget *newTree(QWidget *parent, const QString &name) {
    auto *tree = new QTreeWidget(parent);
    tree->setObjectName(name);
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(false);
    tree->setGeometry(Twips::rect(120, 300, 4920, 3480));
    return tree;
}
} // namespace

// The order matters: options_ must exist before buildSteps, whose option lambda adds buttons to
// it. buildSteps must run before the connect calls, which use TreeView1 and TreeView2.
StatWizard::StatWizard(const StatWizardConfig &config) : config_(config) {
    // The four reports exist once the first wizard does (once per process).
    Stats::registerReports();
    setWindowTitle(config.caption);
    // The window has a fixed size, so the twips layout below is never stretched.
    setFixedSize(Twips::toPx(kWidth), Twips::toPx(kPageHeight + kNavHeight));

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    SSTab1->setGeometry(Twips::rect(0, 0, kWidth, kPageHeight));
    // The tab strip stays out of sight: only the buttons below change the step.
    SSTab1->tabBar()->hide();
    SSTab1->setDocumentMode(true);
    // The group is exclusive, so the radio buttons of Frame5 and Frame6 act as one set even though
    // they sit on different pages with different parents.
    options_ = new QButtonGroup(this);
    options_->setExclusive(true);
    buildSteps();

    picNav = new QWidget(this);
    picNav->setObjectName(QStringLiteral("picNav"));
    picNav->setGeometry(Twips::rect(0, kPageHeight, kWidth, kNavHeight));
    const struct {
        int index, left;
        const char16_t *caption;
    } buttons[] = {{1, 2250, u"取消"},
                   {2, 3435, u"上一步(&B)"},
                   {3, 4545, u"下一步(&N)"},
                   {4, 5805, u"完成(&F)"}};
    for (const auto &b : buttons) {
        auto *button = new QPushButton(QString::fromUtf16(b.caption), picNav);
        button->setObjectName(QStringLiteral("cmdNav_%1").arg(b.index));
        button->setGeometry(Twips::rect(b.left, 144, 1092, 312));
        // The index is copied into the capture so each button reports its own number to
        // cmdNav_Click.
        const int index = b.index;
        connect(button, &QPushButton::clicked, this, [this, index] { cmdNav_Click(index); });
        cmdNav.insert(b.index, button);
    }
    DialogKeys::bind(this, nullptr, cmdNav.value(1));

    connect(TreeView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *node) { TreeView1_NodeClick(node); });
    connect(TreeView2, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *node) { TreeView2_NodeClick(node); });
}

StatWizard::~StatWizard() = default;

// Adds a page and its step picture. It must be called for steps 0 to 5 in order, so that imgStep
// and the tab indexes both equal the step number GoToStep uses.
QWidget *StatWizard::addStep(int step, const QString &caption) {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("SSTab1_%1").arg(step));
    auto *picture = new QLabel(page);
    picture->setObjectName(QStringLiteral("imgStep_%1").arg(step));
    picture->setGeometry(Twips::rect(120, 180, 1500, 3780));
    // The picture is drawn after setGeometry, so size() is already the label's final size.
    picture->setPixmap(stepPicture(step, picture->size()));
    imgStep << picture;
    SSTab1->addTab(page, caption);
    return page;
}

void StatWizard::buildSteps() {
    auto frame = [](QWidget *page, const QString &name, const QString &title) {
        auto *box = new QGroupBox(title, page);
        box->setObjectName(name);
        box->setGeometry(Twips::rect(1800, 120, 5160, 3900));
        return box;
    };
    auto label = [](QWidget *parent, const QString &text, int left, int top, int width) {
        auto *l = new QLabel(text, parent);
        l->setGeometry(Twips::rect(left, top, width, 300));
        return l;
    };
    // The button id in options_ and the key in Option1 are both o.index; the configs give distinct
    // indexes (1, 2, 5, 6 and 1, 2, 7, 9).
    auto option = [this](QWidget *parent, const StatWizardConfig::Option &o, int top) {
        auto *button = new QRadioButton(o.caption, parent);
        button->setObjectName(QStringLiteral("Option1_%1").arg(o.index));
        button->setGeometry(Twips::rect(480, top, 3600, 330));
        options_->addButton(button, o.index);
        Option1.insert(o.index, button);
    };

    // Step 0: the categories of the member's ordered goods.
    Frame1 = frame(addStep(0, QStringLiteral("部门")), QStringLiteral("Frame1"),
                   QStringLiteral("商品类别"));
    TreeView1 = newTree(Frame1, QStringLiteral("TreeView1"));

    // Step 1: the goods names of the category clicked last.
    Frame2 = frame(addStep(1, QStringLiteral("选择类别")), QStringLiteral("Frame2"),
                   QStringLiteral("商品名称"));
    TreeView2 = newTree(Frame2, QStringLiteral("TreeView2"));

    // Step 2: the order dates.
    Frame3 = frame(addStep(2, QStringLiteral("日期范围")), QStringLiteral("Frame3"),
                   QStringLiteral("日期范围"));
    label(Frame3, QStringLiteral("开始日期>="), 360, 720, 1320);
    label(Frame3, QStringLiteral("结束日期<="), 360, 1440, 1320);
    DTPickerFrom = new QDateEdit(Frame3);
    DTPickerTo = new QDateEdit(Frame3);
    DTPickerFrom->setObjectName(QStringLiteral("DTPickerFrom"));
    DTPickerTo->setObjectName(QStringLiteral("DTPickerTo"));
    DTPickerFrom->setGeometry(Twips::rect(1740, 690, 2400, 360));
    DTPickerTo->setGeometry(Twips::rect(1740, 1410, 2400, 360));
    for (QDateEdit *picker : {DTPickerFrom, DTPickerTo}) {
        picker->setCalendarPopup(true);
        picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }

    // Step 3: the partner.
    Frame4 = frame(addStep(3, QStringLiteral("进货范围")), QStringLiteral("Frame4"),
                   QStringLiteral("订单范围"));
    LabelDawe = label(Frame4, config_.partnerCaption, 360, 720, 1200);
    LabelDawe->setObjectName(QStringLiteral("LabelDawe"));
    comboDawe = new QComboBox(Frame4);
    comboDawe->setObjectName(QStringLiteral("comboDawe"));
    comboDawe->setGeometry(Twips::rect(1620, 690, 3240, 360));
    comboDawe->setEditable(true);
    // Typed text never becomes an entry: only listed partners have an id.
    comboDawe->setInsertPolicy(QComboBox::NoInsert);

    // Steps 4 and 5: the report; one group of options across both pages.
    Frame5 = frame(addStep(4, QStringLiteral("分组条件")), QStringLiteral("Frame5"),
                   QStringLiteral("商品汇总"));
    // Grouping options are stacked 540 twips apart from 600: three options sit at 600, 1140 and
    // 1680.
    int top = 600;
    for (const StatWizardConfig::Option &o : config_.groupings) {
        option(Frame5, o, top);
        top += 540;
    }
    Frame6 = frame(addStep(5, QStringLiteral("显示方式")), QStringLiteral("Frame6"),
                   QStringLiteral("商品明细"));
    // The detail option stands alone on the last page, at the same height as the first grouping.
    option(Frame6, config_.detail, 600);
}

// State is reset and the dates are set to today before the loaders run. Each loader closes the
// wizard itself on failure, so a failure returns before showModeless, and the wizard is never
// shown half-filled.
void StatWizard::Form_Load() {
    CurrentStep = 0;
    FinishEnabled = false;
    DTPickerFrom->setDate(QDate::currentDate());
    DTPickerTo->setDate(QDate::currentDate());
    // The first grouping starts checked, so one option of the exclusive set is checked when Finish
    // is pressed.
    Option1.value(config_.groupings.value(0).index)->setChecked(true);
    if (!LoadCategoryTree()) return;
    if (!LoadPartnerCombo()) return;
    showModeless();
    SSTab1->setCurrentIndex(0);
    EnableNavButtons(0);
}

// --- navigation --------------------------------------------------------------------------

void StatWizard::cmdNav_Click(int index) {
    // The button indexes 1 to 4 are 取消, 上一步, 下一步 and 完成; any other value does nothing.
    switch (index) {
    case 1:
        unloadMe();
        break;
    case 2:
        GoToStep(CurrentStep - 1);
        break;
    case 3:
        GoToStep(CurrentStep + 1);
        break;
    case 4:
        BuildStatReport();
        break;
    default:
        break;
    }
}

void StatWizard::GoToStep(int step) {
    // Steps outside 0 to 5 are ignored, so Back on step 0 or Next on step 5 changes nothing even
    // if reached.
    if (step < 0 || step > 5) return;
    SSTab1->setCurrentIndex(step);
    // Finish is enabled on step 5 and disabled again on step 4. Any earlier step can only be
    // reached back through step 4, so Finish is off on steps 0 to 4.
    if (step == 4) FinishEnabled = false;
    if (step == 5) FinishEnabled = true;
    EnableNavButtons(step);
}

void StatWizard::EnableNavButtons(int step) {
    // GoToStep reads CurrentStep for the next Back or Next, so the step is recorded here before
    // the buttons change.
    CurrentStep = step;
    cmdNav.value(2)->setEnabled(step != 0);
    cmdNav.value(3)->setEnabled(step != 5);
    cmdNav.value(4)->setEnabled(FinishEnabled);
}

// --- lists -------------------------------------------------------------------------------

void StatWizard::LoaderFailed(const std::exception &error) {
    // A database error is shown as it is. Any other exception is wrapped as a DbError with code 1
    // and its what() text. Either way the wizard is closed, so the caller must stop using it after
    // a false return.
    if (const auto *db = dynamic_cast<const LocalDb::DbError *>(&error))
        LocalDb::showDbError(*db);
    else
        LocalDb::showDbError(LocalDb::DbError(1, QString::fromLocal8Bit(error.what())));
    unloadMe();
}

bool StatWizard::LoadPartnerCombo() {
    try {
        const auto partners = StatisticsGateway::partners(config_.direction, session().OwnFirmId);
        if (!partners) throw Orders::dbErrorOf(partners.status());
        int counter = 0;
        for (const StatisticsGateway::Partner &partner : partners.value()) {
            comboDawe->addItem(partner.name);
            // counter equals the index addItem gave the partner only while the combo started
            // empty; Form_Load fills it once.
            comboDawe->setItemData(counter, partner.id);
            ++counter;
        }
        // The partner starts empty: no partner condition until one is picked.
        comboDawe->setCurrentIndex(-1);
        return true;
    } catch (const std::exception &e) {
        LoaderFailed(e);
        return false;
    }
}

bool StatWizard::LoadCategoryTree() {
    try {
        const auto categories =
            StatisticsGateway::categories(config_.direction, session().OwnFirmId);
        if (!categories) throw Orders::dbErrorOf(categories.status());
        // Each category becomes a top-level node with the same icon and no tag, so these nodes
        // never set GoodsFilter.
        const QIcon icon = ImageList2::icon(1);
        for (const QString &category : categories.value()) {
            auto *node = new QTreeWidgetItem(TreeView1, {category});
            node->setIcon(0, icon);
        }
        return true;
    } catch (const std::exception &e) {
        LoaderFailed(e);
        return false;
    }
}

bool StatWizard::LoadGoodsTree(const QString &category) {
    try {
        const auto goods =
            StatisticsGateway::goods(config_.direction, session().OwnFirmId, category);
        if (!goods) throw Orders::dbErrorOf(goods.status());
        const QIcon icon = ImageList2::icon(1);
        for (const QString &name : goods.value()) {
            auto *node = new QTreeWidgetItem(TreeView2, {name});
            node->setIcon(0, icon);
            // Only nodes with this tag count as goods in TreeView2_NodeClick.
            node->setData(0, TagRole, kGoodsTag);
        }
        return true;
    } catch (const std::exception &e) {
        LoaderFailed(e);
        return false;
    }
}

void StatWizard::TreeView1_NodeClick(QTreeWidgetItem *node) {
    if (!node) return;
    // The category condition is taken from the node's text before the goods reload, so it is set
    // even when that reload fails.
    CategoryFilter = Stats::category(node->text(0));
    // The list is cleared first, so it holds only the goods of the category clicked last.
    TreeView2->clear();
    LoadGoodsTree(node->text(0));
}

void StatWizard::TreeView2_NodeClick(QTreeWidgetItem *node) {
    if (!node || node->data(0, TagRole).toString() != kGoodsTag) return;
    GoodsFilter = Stats::goods(node->text(0));
}

// --- Finish ------------------------------------------------------------------------------

std::optional<qint64> StatWizard::SelectedPartnerId() const {
    // The current index is trusted only when its item text equals the combo's text. Otherwise the
    // text is looked up exactly. A typed name that matches a listed partner still finds its id,
    // and text matching no item gives nullopt.
    const QString text = comboDawe->currentText();
    int index = comboDawe->currentIndex();
    if (index < 0 || comboDawe->itemText(index) != text)
        index = comboDawe->findText(text, Qt::MatchExactly);
    if (index < 0) return std::nullopt;
    return comboDawe->itemData(index).toLongLong();
}

void StatWizard::BuildStatReport() {
    // A partner typed instead of picked has no id: the member is told once
    // and the wizard stays where it is, to pick one.
    std::optional<qint64> partner;
    // Empty text means no partner condition; only non-empty text that names no listed partner
    // stops Finish.
    if (!comboDawe->currentText().isEmpty()) {
        partner = SelectedPartnerId();
        if (!partner) {
            MsgBox::show(QStringLiteral("“%1”不是列表中的单位，请从列表中选择")
                             .arg(comboDawe->currentText()));
            return;
        }
    }
    try {
        // The order condition is rebuilt on each Finish, so conditions from an earlier run do not
        // pile up.
        OrderFilter = {};
        OrderFilter += Stats::dateFrom(DTPickerFrom->date());
        OrderFilter += Stats::dateTo(DTPickerTo->date());
        if (partner) OrderFilter += Stats::partner(config_.direction, *partner);
        // Groupings are tested in config order and the detail option last. Each checked option
        // shows its report, and the exclusive group leaves one checked.
        QList<StatWizardConfig::Option> options = config_.groupings;
        options << config_.detail;
        for (const StatWizardConfig::Option &o : options)
            if (Option1.value(o.index)->isChecked()) ShowStatReport(o.kind);
    } catch (const std::exception &e) {
        // Errors from the filters or from ShowStatReport are shown with the 无此记录！ text, and the
        // wizard is closed.
        if (const auto *db = dynamic_cast<const LocalDb::DbError *>(&e))
            LocalDb::showDbError(*db, QStringLiteral("无此记录！"));
        else
            LocalDb::showDbError(LocalDb::DbError(1, QString::fromLocal8Bit(e.what())),
                                 QStringLiteral("无此记录！"));
        unloadMe();
    }
}

void StatWizard::ShowStatReport(Stats::Kind kind) {
    // All three conditions are passed together. A category or goods never clicked leaves its
    // condition as a default-constructed Condition.
    Stats::Filters filters;
    filters.order = OrderFilter;
    filters.category = CategoryFilter;
    filters.goods = GoodsFilter;
    const auto data =
        StatisticsGateway::report(kind, config_.direction, session().OwnFirmId, filters);
    // The error is thrown to BuildStatReport's catch, which reports it and closes the wizard.
    if (!data) throw Orders::dbErrorOf(data.status());
    // The document is looked up by the name reportName gives for the kind; the layouts registered
    // by registerReports carry such names.
    Report::Document &report = Report::get(Stats::reportName(kind));
    report.setDataSource(data.value());
    report.show();
}

// --- the two wizards ---------------------------------------------------------------------

namespace {
using Kind = Stats::Kind;
} // namespace

// The purchases wizard's config, in StatWizardConfig's member order: caption, direction, partner
// label, the three groupings with Option1 indexes 1, 2 and 5, and the detail option 6.
FrmQueryJIHU::FrmQueryJIHU()
    : StatWizard({QStringLiteral("订单进货统计"),
                  Stats::Direction::Purchase,
                  QStringLiteral("进货单位"),
                  {{1, QStringLiteral("按商品分类"), Kind::ByCategory},
                   {2, QStringLiteral("按供商分组"), Kind::ByPartner},
                   {5, QStringLiteral("按月分组"), Kind::ByMonth}},
                  {6, QStringLiteral("商品明细表"), Kind::GoodsDetail}}) {}

// The sales twin uses indexes 1, 2 and 7 for the groupings and 9 for the detail option, with the
// customer captions.
FrmQueryXISH::FrmQueryXISH()
    : StatWizard({QStringLiteral("订单销售统计"),
                  Stats::Direction::Sales,
                  QStringLiteral("销售单位"),
                  {{1, QStringLiteral("按商品分类"), Kind::ByCategory},
                   {2, QStringLiteral("按客户分组"), Kind::ByPartner},
                   {7, QStringLiteral("按月分组"), Kind::ByMonth}},
                  {9, QStringLiteral("商品明细"), Kind::GoodsDetail}}) {}
