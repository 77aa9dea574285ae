/*
 * Drives the survey register: a checkable list of surveys on the left, and four boxes on the right
 * that hold the open survey. Dirty is set by any box edit, a check or Add, and cleared after a
 * load or a successful save. Opening another survey and closing the window both go through
 * AskToSaveChanges, where Cancel keeps the current survey. current_ is the survey the boxes belong
 * to and the one SaveSurvey sends. Each click handler first requires a live connection.
 */
#include "content/frmqust_web.h"

#include "base/session.h"
#include "content/contentparts.h"
#include "content/itemevents.h"
#include "content/keyeditems.h"
#include "gateways/portaltext.h"
#include "gateways/surveygateway.h"
#include "net/ras.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/twips.h"
#include "ui/onlinecheck.h"
#include "ui/splitpane.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>

namespace {
const QString Saved = QStringLiteral("保存成功！！！");
const QString NotSaved = QStringLiteral("保存失败！！！");
const QString Question = QStringLiteral("数据尚未保存，是否保存");

// Tops of the boxes and their labels in the right pane, in twips.
constexpr int BoxTops[4] = {0, 361, 722, 1095};
constexpr int LabelTops[4] = {105, 450, 810, 1185};
// The captions of the labels beside boxes 0 to 3.
const QString Captions[4] = {QStringLiteral("类    别"), QStringLiteral("编    号"),
                             QStringLiteral("名    称"), QStringLiteral("答    复")};
constexpr int BoxLeft = 930;
constexpr int BoxHeight = 300;
} // namespace

FrmQUST_WEB::FrmQUST_WEB() {
    setWindowTitle(QStringLiteral("调查登记"));
    Toolbar1 = ContentParts::toolbar(this,
                                     {{QStringLiteral("增加"), QStringLiteral("Add"), "Add"},
                                      {QStringLiteral("保存"), QStringLiteral("Update"), "Save"},
                                      {QStringLiteral("退出"), QStringLiteral("Exit"), "Exit"}},
                                     [this](const QString &key) { Toolbar1_ButtonClick(key); });
    StatusBar1 = ContentParts::statusBar(this);
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Picture1 = new QWidget(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    // The object names follow the labels' own naming, not the box index; for example, box 1 sits
    // beside Label7.
    const char *labelNames[4] = {"Label1", "Label7", "Label3", "Label6"};
    QLabel *labels[4];
    for (int i = 0; i < 4; ++i) {
        labels[i] = new QLabel(Captions[i], Picture1);
        labels[i]->setObjectName(QString::fromLatin1(labelNames[i]));
        labels[i]->setGeometry(Twips::rect(60, LabelTops[i], 840, 240));
        txtFields[i] = new QLineEdit(Picture1);
        txtFields[i]->setObjectName(QStringLiteral("txtFields_%1").arg(i));
        // Every change marks the form dirty, including setText from LoadSurvey and Add. Callers
        // reset Dirty afterwards wherever a load should not count as an edit.
        connect(txtFields[i], &QLineEdit::textChanged, this, [this, i] { txtFields_Change(i); });
    }
    Label1 = labels[0];
    Label7 = labels[1];
    Label3 = labels[2];
    Label6 = labels[3];
    events_ = new ItemEvents(
        ListView1, [this](QTreeWidgetItem *i) { ListView1_ItemClick(i); },
        [this](QTreeWidgetItem *i) { ListView1_ItemCheck(i); });
    split = new SplitPane(this, {Toolbar1, StatusBar1, ListView1, Picture1}, 3600);
    // Boxes are placed after each layout because their width follows the pane.
    split->setAfterLayout([this] { placeBoxes(); });
    resize(640, 400);
}

void FrmQUST_WEB::placeBoxes() {
    // Every box is as wide as the pane less 1000 twips.
    const int width = Twips::fromPx(Picture1->width()) - 1000;
    for (int i = 0; i < 4; ++i)
        if (width >= 0)
            txtFields[i]->setGeometry(Twips::rect(BoxLeft, BoxTops[i], width, BoxHeight));
}

void FrmQUST_WEB::SetListColumns() {
    ListView1->setColumnCount(2);
    ListView1->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("浏览")});
    const int listWidth = Twips::fromPx(ListView1->width());
    // Column 1 takes 600 twips, and column 0 takes the rest less a 60-twip margin, clamped at
    // zero.
    ListView1->setColumnWidth(0, Twips::toPx(std::max(0, listWidth - 60 - 600)));
    ListView1->setColumnWidth(1, Twips::toPx(600));
}

void FrmQUST_WEB::Form_Load() {
    // The member's own records: another member's login closes the window.
    Forms::markMemberCache(objectName());
    // Layout runs first so SetListColumns sizes the columns from the final list width.
    split->Form_Resize();
    SetListColumns();
    CanAdd = true;
    CanUpdate = false;
    UpdateToolbar();
    LoadSurveyList();
    // The first survey, if there is one, opens without a save prompt because nothing has been
    // edited yet.
    if (QTreeWidgetItem *first = ListView1->topLevelItem(0)) {
        ListView1->setCurrentItem(first);
        current_ = first;
        LoadSurvey(KeyedItems::id(first));
    }
    showModeless();
    // Reset last, because filling the boxes marked the form dirty.
    Dirty = false;
}

void FrmQUST_WEB::UpdateToolbar() {
    ContentParts::button(Toolbar1, QStringLiteral("Add"))
        ->setEnabled(CanAdd && session().MemberLevel >= 0);
    ContentParts::button(Toolbar1, QStringLiteral("Update"))->setEnabled(CanUpdate);
}

bool FrmQUST_WEB::LoadSurveyList() {
    return SurveyGateway::list([&](const SurveyGateway::Row &row) {
               QTreeWidgetItem *item =
                   KeyedItems::add(ListView1, nullptr,
                                   {row.id + QStringLiteral(" ID"), row.name,
                                    QStringLiteral("Ximu"), QString(), true, row.shown, false});
               if (!item) return false;
               item->setText(1, row.level);
               return true;
           })
        .ok();
}

bool FrmQUST_WEB::LoadSurvey(qint64 id) {
    const Gateway::Result<std::optional<SurveyGateway::Survey>> survey = SurveyGateway::survey(id);
    if (!survey) return false;
    // A survey the portal no longer has leaves the boxes as they were, yet the rights are still
    // set.
    if (const std::optional<SurveyGateway::Survey> &s = survey.value()) {
        txtFields[0]->setText(s->category);
        txtFields[1]->setText(s->number);
        txtFields[2]->setText(s->name);
        txtFields[3]->setText(s->answer);
    }
    CanAdd = true;
    CanUpdate = true;
    UpdateToolbar();
    return true;
}

void FrmQUST_WEB::txtFields_Change(int) {
    Dirty = true;
}

bool FrmQUST_WEB::openSurvey(QTreeWidgetItem *item) {
    // Only Cancel stops the switch; after Yes the new survey opens even if the save failed.
    if (!AskToSaveChanges()) {
        // The survey being left stays current.
        if (current_) ListView1->setCurrentItem(current_);
        return false;
    }
    CanAdd = true;
    CanUpdate = true;
    UpdateToolbar();
    ListView1->setCurrentItem(item);
    current_ = item;
    LoadSurvey(KeyedItems::id(item));
    Dirty = false;
    return true;
}

void FrmQUST_WEB::ListView1_ItemClick(QTreeWidgetItem *item) {
    if (!CheckConnectionForClick()) return;
    openSurvey(item);
}

void FrmQUST_WEB::ListView1_ItemCheck(QTreeWidgetItem *item) {
    if (!CheckConnectionForClick()) return;
    // A check on another survey first opens that survey, as a click would,
    // so that the boxes always belong to the survey whose flag changed.
    if (item != current_ && !openSurvey(item)) {
        // The check is undone without calling the check handler again, so the flag matches the
        // survey that stayed open.
        events_->setCheckedQuietly(item, !KeyedItems::checked(item));
        return;
    }
    if (ListView1->currentItem() != item) ListView1->setCurrentItem(item);
    Dirty = true;
}

void FrmQUST_WEB::Toolbar1_ButtonClick(const QString &key) {
    if (!CheckConnectionForClick()) return;
    if (key == u"Add") {
        QTreeWidgetItem *item =
            KeyedItems::add(ListView1, nullptr,
                            {QString(), QStringLiteral("新添调查"), QStringLiteral("Lebi"),
                             QString(), true, true, false});
        ListView1->setCurrentItem(item);
        current_ = item;
        // The boxes are cleared, then given defaults. SaveSurvey sends an empty category, so box 0
        // is for display only.
        for (QLineEdit *box : txtFields)
            box->clear();
        txtFields[0]->setText(session().OwnTradeName);
        txtFields[1]->setText(QStringLiteral("NO"));
        txtFields[2]->setText(QStringLiteral("新添调查"));
        txtFields[3]->setText(QStringLiteral("谢谢"));
        Dirty = true;
        CanUpdate = true;
        UpdateToolbar();
    } else if (key == u"Update") {
        // Without edits a save does nothing, not even a status message.
        if (!Dirty) return;
        if (TrySaveSurvey()) {
            Dirty = false;
            StatusBar1->showMessage(Saved);
        } else {
            // refusal_ holds the message SaveSurvey built for an unsendable field; otherwise the
            // generic failure text is shown.
            StatusBar1->showMessage(refusal_.isEmpty() ? NotSaved : refusal_);
        }
    } else if (key == u"Exit") {
        close();
    }
}

bool FrmQUST_WEB::SaveSurvey() {
    // Cleared first so an earlier refusal is not shown for a later, different failure.
    refusal_.clear();
    QTreeWidgetItem *item = current_;
    if (!item) return false;
    const SurveyGateway::Survey survey{QString(), txtFields[1]->text(), txtFields[2]->text(),
                                       txtFields[3]->text()};
    const Gateway::Status saved = SurveyGateway::save(
        KeyedItems::id(item), survey, KeyedItems::checked(item), [&](const QString &id) {
            if (!KeyedItems::setKey(ListView1, item, id + QStringLiteral(" ID"))) return false;
            item->setText(0, txtFields[2]->text());
            return true;
        });
    if (saved.failure() == Gateway::Failure::Unsendable) {
        // The box of each value the save sends, by the name the save gives it.
        const int box = saved.field() == u"QUST_NO" ? 1
                        : saved.field() == u"QUST"  ? 2
                        : saved.field() == u"ANSW"  ? 3
                                                    : -1;
        refusal_ = PortalText::message(box > 0 ? Captions[box] : QString(), saved.detail());
    }
    return saved.ok();
}

bool FrmQUST_WEB::TrySaveSurvey() {
    return SaveSurvey();
}

bool FrmQUST_WEB::Form_QueryUnload() {
    // Returning false keeps the window open, which happens only when the user picks Cancel.
    return AskToSaveChanges();
}

bool FrmQUST_WEB::AskToSaveChanges() {
    if (!Dirty) return true;
    const auto answer =
        MsgBox::show(Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel) return false;
    if (answer == QMessageBox::Yes) {
        if (TrySaveSurvey()) {
            Dirty = false;
            StatusBar1->showMessage(Saved);
        } else {
            StatusBar1->showMessage(refusal_.isEmpty() ? NotSaved : refusal_);
        }
    }
    return true;
}
