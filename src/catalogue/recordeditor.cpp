#include "catalogue/recordeditor.h"

#include "base/busy.h"
#include "base/config.h"
#include "base/session.h"
#include "gateways/portalid.h"
#include "gateways/portaltext.h"
#include "net/ras.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/pageview.h"
#include "platform/twips.h"
#include "ui/imagelist.h"
#include "ui/keyedlist.h"
#include "ui/numbercheck.h"
#include "ui/onlinecheck.h"
#include "ui/pagedlist.h"
#include "ui/splitpane.h"
#include "ui/tag.h"

#include <QAction>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString kSaved = QStringLiteral("保存成功！！！");
const QString kNotSaved = QStringLiteral("保存失败！！！");
const QString kAskSave = QStringLiteral("数据尚未保存，是否保存");
const QString kNotNumeric = QStringLiteral("必须是数值,请重新输入");
constexpr int PageRole = Qt::UserRole + 10;    // the list page an item came from
constexpr int CheckedRole = Qt::UserRole + 11; // the check state the program last set
// The designs place the boxes below the tab captions; a tab page here starts
// below them.
constexpr int TabCaptions = 360;

// A numeric text as a check of the record windows takes it: a number,
// blanks around it allowed; an empty text is not numeric.
bool isNumeric(const QString &text, double *value = nullptr) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (value) *value = ok ? v : 0;
    return ok;
}

// The multi-line boxes hold line breaks as the portal's texts do (carriage
// return and line feed); the editor widget works with bare line feeds.
QString toPortalLines(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}
} // namespace

RecordEditor::RecordEditor(EditorDesign design)
    : design_(std::move(design)), gateway_(design_.family) {
    setWindowTitle(design_.caption);
    ImageList1 = ToolbarImages::make(style());
    buildControls();
}

RecordEditor::~RecordEditor() = default;

QSize RecordEditor::sizeHint() const {
    return {Twips::toPx(9600), Twips::toPx(6600)};
}

void RecordEditor::buildControls() {
    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    const struct {
        const char *caption, *key, *image;
    } keys[] = {{"增加", "Add", "Add"}, {"保存", "Update", "Save"}, {"退出", "Exit", "Exit"}};
    for (const auto &k : keys) {
        QAction *a = Toolbar1->addAction(ImageList1.value(QString::fromLatin1(k.image)),
                                         QString::fromUtf8(k.caption));
        a->setObjectName(QString::fromLatin1(k.key));
    }
    connect(Toolbar1, &QToolBar::actionTriggered, this, &RecordEditor::Toolbar1_ButtonClick);

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setColumnCount(2);
    ListView1->setAllColumnsShowFocus(true);
    connect(ListView1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int column) {
        if (filling_ || column != 0) return;
        const bool now = item->checkState(0) == Qt::Checked;
        if (item->data(0, CheckedRole).toBool() == now) return; // not a tick
        item->setData(0, CheckedRole, now);
        ListView1_ItemCheck(item);
    });
    connect(ListView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { ListView1_ItemClick(item); });
    connect(ListView1, &QTreeWidget::itemPressed, this,
            [this](QTreeWidgetItem *) { checkedNow_ = nullptr; });
    if (design_.paged) {
        pages_ = new PagedList(ListView1, QStringLiteral("Command5"),
                               [this](qint64 page) { LoadListPage(page); });
        pages_->setGate([] { return CheckConnectionForClick(); });
        pages_->button()->hide();
    }

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    auto *basic = new QWidget;
    SSTab1->addTab(basic, QStringLiteral("基本"));
    for (const EditorDesign::Box &b : std::as_const(design_.boxes))
        shortBox(b, basic);
    for (const EditorDesign::PickerButton &p : std::as_const(design_.pickers)) {
        auto *button = new QToolButton(basic);
        button->setObjectName(p.name);
        if (p.picker == EditorDesign::Picker::Attributes) {
            button->setText(QStringLiteral("其它"));
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            const QLineEdit *target = shortBoxes.value(p.box);
            const int top =
                p.top >= 0 ? p.top - TabCaptions : (target ? Twips::fromPx(target->y()) + 360 : 0);
            const int left = p.left >= 0 ? p.left : design_.boxLeft + 3270 - 945;
            button->setGeometry(Twips::rect(left, top, 945, 345));
        } else {
            button->setArrowType(Qt::DownArrow);
            const QLineEdit *target = shortBoxes.value(p.box);
            const int top = target ? Twips::fromPx(target->y()) + 20 : 0;
            button->setGeometry(Twips::rect(design_.boxLeft + 3270 - 300, top, 270, 255));
        }
        pickerButtons << button;
        connect(button, &QToolButton::clicked, this, [this, p] { pickerClick(p); });
    }
    const struct {
        int box;
        const char *tab;
    } long_[] = {{design_.introBox, "介绍"}, {-1, "图片"}, {design_.messageBox, "留言"}};
    for (const auto &l : long_) {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        if (l.box >= 0) {
            layout->addWidget(longBox(l.box, page));
        } else {
            WebBrowserPICT = new PageView(page);
            WebBrowserPICT->setObjectName(QStringLiteral("WebBrowserPICT"));
            layout->addWidget(WebBrowserPICT);
        }
        SSTab1->addTab(page, QString::fromUtf8(l.tab));
    }

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);

    split_ = new SplitPane(this, {Toolbar1, StatusBar1, ListView1, SSTab1, nullptr}, 3300);
    // The boxes follow the page's width once the tab control has sized it;
    // after every layout the first tab is shown.
    basic->installEventFilter(this);
    split_->setAfterLayout([this] { SSTab1->setCurrentIndex(0); });
    resize(sizeHint());
}

QLineEdit *RecordEditor::shortBox(const EditorDesign::Box &b, QWidget *page) {
    auto *edit = new QLineEdit(page);
    edit->setObjectName(QStringLiteral("txtFields_%1").arg(b.index));
    edit->setGeometry(Twips::rect(design_.boxLeft, b.top - TabCaptions, 3270, 300));
    edit->setVisible(b.visible);
    if (b.index == 0) edit->setEnabled(false);
    shortBoxes.insert(b.index, edit);
    connect(edit, &QLineEdit::textChanged, this, [this, i = b.index] { txtFields_Change(i); });
    if (b.numeric) edit->installEventFilter(this);
    if (!b.labelName.isEmpty()) {
        auto *label = new QLabel(b.label, page);
        label->setObjectName(b.labelName);
        label->setGeometry(Twips::rect(design_.labelLeft, b.top - TabCaptions + 30, 870, 285));
        label->setVisible(b.visible);
    }
    return edit;
}

QPlainTextEdit *RecordEditor::longBox(int index, QWidget *page) {
    auto *edit = new QPlainTextEdit(page);
    edit->setObjectName(QStringLiteral("txtFields_%1").arg(index));
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    longBoxes.insert(index, edit);
    connect(edit, &QPlainTextEdit::textChanged, this, [this, index] { txtFields_Change(index); });
    return edit;
}

QObject *RecordEditor::box(int index) const {
    if (QLineEdit *e = shortBoxes.value(index)) return e;
    return longBoxes.value(index);
}

QString RecordEditor::boxText(int index) const {
    if (QLineEdit *e = shortBoxes.value(index)) return e->text();
    if (QPlainTextEdit *e = longBoxes.value(index)) return toPortalLines(e->toPlainText());
    return QString();
}

void RecordEditor::setBoxText(int index, const QString &text) {
    if (QLineEdit *e = shortBoxes.value(index)) {
        e->setText(text);
    } else if (QPlainTextEdit *e = longBoxes.value(index)) {
        QString plain = text;
        plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        e->setPlainText(plain);
    }
}

// The tab "基本": the visible field boxes take the tab's width less 1000
// twips, the picker buttons stay at the right end of their boxes.
void RecordEditor::placeBoxes() {
    const int width = Twips::fromPx(SSTab1->widget(0)->width()) - 1000;
    if (width <= 0) return;
    for (QLineEdit *e : std::as_const(shortBoxes)) {
        if (!e->isVisibleTo(e->parentWidget())) continue;
        e->resize(Twips::toPx(width), e->height());
    }
    const QLineEdit *first = shortBoxes.value(0);
    for (int i = 0; i < design_.pickers.size(); ++i) {
        if (design_.pickers.at(i).picker == EditorDesign::Picker::Attributes) continue;
        QToolButton *b = pickerButtons.at(i);
        if (first) b->move(first->x() + first->width() - Twips::toPx(300), b->y());
    }
}

void RecordEditor::Form_Load() {
    // The list and the record shown are the logged-in member's: another
    // member's login closes the window, so that no save goes out under the
    // earlier member's record ids.
    Forms::markMemberCache(objectName());
    flags_.clear();
    InitColumns();
    WebBrowserPICT->Navigate(QStringLiteral("about:blank"));
    CanAdd = true;
    CanUpdate = false;
    UpdateToolbar();
    if (design_.paged) {
        pages_->restart();
        LoadPageCount();
        pages_->showButtonByCount();
        pages_->loadCurrentPage();
        if (!CheckConnection() || session().OwnTradeId == 0) {
            for (QToolButton *b : std::as_const(pickerButtons))
                b->setEnabled(false);
        }
    } else {
        LoadWholeList();
    }
    showModeless();
    split_->Form_Resize();
    Dirty = false;
}

void RecordEditor::InitColumns() {
    ListView1->setHeaderLabels({design_.nameColumn, QStringLiteral("浏览")});
    ListView1->setColumnWidth(0, std::max(Twips::toPx(3300 - 660), 40));
    ListView1->setColumnWidth(1, Twips::toPx(600));
}

bool RecordEditor::LoadPageCount() {
    // An answer without a number leaves the count as it was.
    const std::optional<qint64> count = gateway_.pageCount(pages_->pageSize());
    pages_->setPageCount(count.value_or(pages_->pageCount()));
    return count.has_value();
}

QTreeWidgetItem *RecordEditor::addListRow(const CatalogueGateway::ListRow &row, qint64 page) {
    ++filling_;
    QTreeWidgetItem *item = KeyedList::addRow(ListView1, row.id + QStringLiteral(" ID"), row.name);
    if (item) {
        item->setText(1, row.level);
        item->setIcon(0, ImageList2::icon(QStringLiteral("Ximu")));
        setChecked(item, row.shown);
        if (page > 0) item->setData(0, PageRole, page);
    }
    --filling_;
    return item;
}

void RecordEditor::LoadListPage(qint64 page) {
    gateway_.listPage(page, pages_->pageSize(),
                      [&](const CatalogueGateway::ListRow &row) { addListRow(row, page); });
}

void RecordEditor::LoadWholeList() {
    gateway_.wholeList([&](const CatalogueGateway::ListRow &row) { addListRow(row, 0); });
}

// One record into the boxes. Nothing changes unless the answer holds the
// record: a failed or empty answer leaves the boxes and the record shown.
bool RecordEditor::LoadRecord(qint64 id) {
    const Gateway::Result<CatalogueGateway::Fields> record = gateway_.record(id);
    if (!record) return false;
    setBoxText(0, session().OwnTradeName);
    for (auto it = record->cbegin(); it != record->cend(); ++it) {
        if (it->tag) Tag::set(box(it.key()), *it->tag);
        if (it->text) setBoxText(it.key(), *it->text);
    }
    showPicture(id);
    CanUpdate = true;
    UpdateToolbar();
    return true;
}

void RecordEditor::showPicture(qint64 id) {
    if (!design_.pictureAlways && Config::ViewPict != 1) return;
    if (session().MemberLevel != 0)
        WebBrowserPICT->Navigate(gateway_.pictureAddress(id));
    else
        WebBrowserPICT->Navigate(QStringLiteral("about:blank"));
}

void RecordEditor::UpdateToolbar() {
    Toolbar1->findChild<QAction *>(QStringLiteral("Add"))
        ->setEnabled(CanAdd && session().MemberLevel >= design_.addMinLevel);
    Toolbar1->findChild<QAction *>(QStringLiteral("Update"))->setEnabled(CanUpdate);
}

qint64 RecordEditor::itemId(const QTreeWidgetItem *item) {
    return item ? KeyedList::idOf(KeyedList::key(item)) : 0;
}

void RecordEditor::setChecked(QTreeWidgetItem *item, bool checked) {
    ++filling_;
    item->setData(0, CheckedRole, checked);
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    --filling_;
}

void RecordEditor::reportSave(bool ok) {
    StatusBar1->showMessage(ok ? kSaved : refusal_.isEmpty() ? kNotSaved : refusal_);
    if (ok) Dirty = false;
}

void RecordEditor::noteRefusal(const Gateway::Status &status) {
    if (status.failure() != Gateway::Failure::Unsendable) return;
    bool isBox = false;
    const int index = status.field().toInt(&isBox);
    refusal_ = PortalText::message(isBox ? boxCaption(index) : QString(), status.detail());
}

QString RecordEditor::boxCaption(int index) const {
    if (index == design_.introBox) return QStringLiteral("介绍");
    if (index == design_.messageBox) return QStringLiteral("留言");
    for (const EditorDesign::Box &b : design_.boxes)
        if (b.index == index && b.visible) return b.label;
    // The hidden attribute box is reached through its button "其它".
    for (const EditorDesign::PickerButton &p : design_.pickers)
        if (p.box == index && p.picker == EditorDesign::Picker::Attributes)
            return QStringLiteral("其它");
    return QString();
}

void RecordEditor::ListView1_ItemClick(QTreeWidgetItem *item) {
    if (checkedNow_ == item) { // the click that ticked the box
        checkedNow_ = nullptr;
        return;
    }
    if (!item || !CheckConnectionForClick()) return;
    if (!AskToLeaveRecord()) return;
    // The save key follows a record that was loaded (LoadRecord enables it).
    CanAdd = true;
    UpdateToolbar();
    if (LoadRecord(itemId(item))) {
        shown_ = item;
        Dirty = false;
    }
}

void RecordEditor::ListView1_ItemCheck(QTreeWidgetItem *item) {
    // The click that follows a tick on the check box belongs to the tick,
    // however long this handler waits (a message box); the press that
    // starts any later click ends that.
    checkedNow_ = item;
    if (!CheckConnectionForClick()) return;
    if (item != shown_) {
        // Loading the ticked record replaces the boxes: changes of the record
        // shown are asked about first. Cancel takes the tick back and stays.
        if (!AskToLeaveRecord()) {
            setChecked(item, item->checkState(0) != Qt::Checked);
            if (shown_) ListView1->setCurrentItem(shown_);
            return;
        }
        ListView1->setCurrentItem(item);
        if (LoadRecord(itemId(item))) shown_ = item;
    }
    Dirty = true;
}

bool RecordEditor::AskToLeaveRecord() {
    if (!Dirty) return true;
    const auto answer =
        MsgBox::show(kAskSave, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel) return false;
    if (answer == QMessageBox::Yes) reportSave(SaveRecord());
    return true;
}

void RecordEditor::txtFields_Change(int) {
    Dirty = true;
}

bool RecordEditor::txtFields_Validate(int index) {
    const QLineEdit *e = shortBoxes.value(index);
    if (!e || isNumeric(e->text())) return true;
    NumberCheck::refuse(this, shortBoxes.value(index), kNotNumeric);
    return false;
}

bool RecordEditor::numericBoxesValid() {
    for (const EditorDesign::Box &b : std::as_const(design_.boxes)) {
        // A hidden box never takes the focus: only the boxes shown are checked.
        if (!b.numeric || !b.visible || txtFields_Validate(b.index)) continue;
        // The member is taken to the box the message is about, whichever tab
        // was shown.
        SSTab1->setCurrentIndex(0);
        if (QLineEdit *e = shortBoxes.value(b.index)) e->setFocus();
        return false;
    }
    return true;
}

bool RecordEditor::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Resize && watched == SSTab1->widget(0)) placeBoxes();
    // Only focus that moves on to another control of this window leaves a box.
    if (event->type() == QEvent::FocusOut &&
        NumberCheck::leavesForControl(this, static_cast<QFocusEvent *>(event))) {
        for (auto it = shortBoxes.cbegin(); it != shortBoxes.cend(); ++it) {
            if (it.value() != watched) continue;
            txtFields_Validate(it.key());
            break;
        }
    }
    return FormBase::eventFilter(watched, event);
}

void RecordEditor::Command5_Click() {
    if (pages_) pages_->loadMore();
}

void RecordEditor::Toolbar1_ButtonClick(QAction *button) {
    if (!CheckConnectionForClick()) return;
    const QString key = button->objectName();
    if (key == u"Add") {
        // A new record empties the boxes: changes of the record shown are
        // asked about first.
        if (button->isEnabled() && AskToLeaveRecord()) AddRecord();
    } else if (key == u"Update") {
        if (button->isEnabled() && Dirty) reportSave(SaveRecord());
    } else if (key == u"Exit") {
        close(); // the close question runs first
    }
}

void RecordEditor::AddRecord() {
    auto *item = new QTreeWidgetItem(ListView1);
    item->setText(0, design_.addText);
    item->setIcon(0, ImageList2::icon(1));
    setChecked(item, true);
    ListView1->setCurrentItem(item);
    shown_ = item;
    // A new record starts with ids and names that agree: the ids picked for
    // the record shown before go with their names.
    for (int index : std::as_const(design_.addClears)) {
        setBoxText(index, QString());
        Tag::set(box(index), QString());
    }
    for (const auto &d : std::as_const(design_.addDefaults))
        setBoxText(d.first, d.first == 0 ? session().OwnTradeName : d.second);
    CanUpdate = true;
    UpdateToolbar();
    Dirty = true;
}

// Every box's text and tag, numbered as the boxes are.
CatalogueGateway::Fields RecordEditor::fields() const {
    CatalogueGateway::Fields out;
    const auto add = [&](int index) { out.insert(index, {boxText(index), Tag::of(box(index))}); };
    for (auto it = shortBoxes.cbegin(); it != shortBoxes.cend(); ++it)
        add(it.key());
    for (auto it = longBoxes.cbegin(); it != longBoxes.cend(); ++it)
        add(it.key());
    return out;
}

bool RecordEditor::shownChecked() const {
    return shown_ && shown_->checkState(0) == Qt::Checked;
}

// The whole save of the record shown: the record, then its introduction and
// message under the id the portal answered, then the local copy. A portal
// that answers no id, or 0 (refused), fails the save and keeps the key; a
// text post that did not arrive fails it too.
bool RecordEditor::SaveRecord() {
    refusal_.clear();
    if (!shown_) return false; // the boxes belong to no record: nothing is stored
    if (!numericBoxesValid()) return false;
    if (!UploadRecord()) return false;
    const bool intro = UploadText(design_.introBox, CatalogueGateway::Text::Introduction);
    const bool message = UploadText(design_.messageBox, CatalogueGateway::Text::Message);
    if (!intro || !message) return false;
    return gateway_.saveLocal(itemId(shown_), fields(), shownChecked()).ok();
}

bool RecordEditor::UploadRecord() {
    const Gateway::Result<qint64> id = gateway_.save(itemId(shown_), fields(), shownChecked());
    if (!id) {
        noteRefusal(id.status());
        return false;
    }
    KeyedList::setKey(shown_, QString::number(id.value()) + QStringLiteral(" ID"));
    ++filling_;
    shown_->setText(0, boxText(design_.nameBox));
    --filling_;
    return true;
}

bool RecordEditor::UploadText(int index, CatalogueGateway::Text which) {
    BusyScope wait;
    const Gateway::Status posted = gateway_.postText(itemId(shown_), which, boxText(index));
    noteRefusal(posted);
    return posted.ok();
}

void RecordEditor::pickerClick(const EditorDesign::PickerButton &p) {
    if (!CheckConnectionForClick()) return;
    PickerFlags *flags = p.flagged ? &flags_ : nullptr;
    auto *target = shortBoxes.value(p.box);
    using P = EditorDesign::Picker;
    switch (p.picker) {
    case P::Attributes:
        PickerCall::editValues(target, design_.attributeKind, flags);
        break;
    case P::Category:
        PickerCall::pickInto(
            QStringLiteral("frmGetLEBI"), target,
            p.bothBoxes ? PickerCall::Accepts::BothBoxes : PickerCall::Accepts::IdBox, flags);
        break;
    case P::BrandOrMaker:
        if (session().OwnTradeId == 4) // the brand picker stays loaded with its list
            PickerCall::pickInto(QStringLiteral("frmGetMUMU"), target, PickerCall::Accepts::IdBox,
                                 nullptr);
        else
            PickerCall::pickInto(QStringLiteral("frmGetCYXX"), target, PickerCall::Accepts::IdBox,
                                 flags);
        break;
    case P::Province:
        PickerCall::pickInto(QStringLiteral("frmGetSHEN"), target, PickerCall::Accepts::BothBoxes,
                             flags);
        break;
    case P::Area:
        PickerCall::fill(
            target, PickerCall::pickArea(provinceShown(), PickerCall::Accepts::BothBoxes, flags));
        break;
    }
}

qint64 RecordEditor::provinceShown() const {
    for (const EditorDesign::PickerButton &p : design_.pickers) {
        if (p.picker != EditorDesign::Picker::Province) continue;
        // The record's province as read, or the one picked since.
        if (QLineEdit *province = shortBoxes.value(p.box))
            return PortalId::leading(Tag::of(province));
    }
    return 0;
}

bool RecordEditor::Form_QueryUnload() {
    if (!Dirty) return true;
    const auto answer =
        MsgBox::show(kAskSave, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel) return false;
    if (answer == QMessageBox::No) return true;
    const bool ok = SaveRecord();
    reportSave(ok);
    return ok; // a failed save keeps the window open with the failure shown
}

void RecordEditor::Form_Unload() {
    flags_.unloadFlagged();
}
