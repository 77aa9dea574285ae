/*
 * Builds and runs a catalogue editing window whose table, boxes and captions come from a
 * LocalCatalogueConfig. The constructor lays out a toolbar, a check-box list and a panel of field
 * boxes. Form_Load fills the list from the gateway and shows the first row's record. Clicks and
 * check changes load a record into the boxes through ShowRecord, and edits set Dirty. Save stores
 * the record locally and then, when the session allows, uploads it and its introduction box.
 * Dirty, CanAdd and CanSave are shared state read by the toolbar, Save and the close prompt.
 */
#include "catalogue/localcatalogueform.h"
#include "net/ras.h"

#include "base/busy.h"
#include "base/session.h"
#include "gateways/portaltext.h"
#include "platform/dberrorbox.h"
#include "platform/msgbox.h"
#include "platform/reportdocument.h"
#include "platform/twips.h"
#include "ui/keyedlist.h"
#include "ui/numbercheck.h"
#include "ui/splitpane.h"

#include <QAction>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>

namespace {
// Item data role holding each list row's key string, the id followed by KeySuffix; keyId reads it
// back.
const int KeyRole = Qt::UserRole;
const QString KeySuffix = QStringLiteral(" ID");

// The list key's numeric prefix ("12 ID" -> 12); 0 for an item without key.
int keyId(const QTreeWidgetItem *item) {
    if (!item) return 0;
    // An added item carries no KeyRole data until SaveRecordLocal stores the id the gateway
    // returns.
    return int(KeyedList::idOf(item->data(0, KeyRole).toString()));
}

// The two boxes a failed database operation shows.
void showDbFailure(const Gateway::Status &failure) {
    // The first box is a fixed notice; the second carries the failure's detail text.
    MsgBox::show(QStringLiteral("网络锁定失败，操作无效"), QMessageBox::Ok);
    MsgBox::show(failure.detail(), QMessageBox::Ok);
}

// Drawn again on each call: a transparent 16x16 pixmap with an outlined box and a vertical line,
// used as every list item's icon.
QIcon goodsIcon() {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(90, 60, 20));
    p.setBrush(QColor(222, 170, 90));
    p.drawRect(2, 5, 11, 9);
    p.drawLine(7, 5, 7, 14);
    return QIcon(pm);
}

// Surrounding spaces are ignored and a blank text counts as not numeric, so " 3.5 " passes while
// "" and "abc" fail.
bool isNumeric(const QString &text) {
    bool ok = false;
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    t.toDouble(&ok);
    return ok;
}
} // namespace

// gateway_ is built from config_.family, so config_ must stay declared before gateway_ for the
// initializer to read an initialized member.
LocalCatalogueForm::LocalCatalogueForm(const LocalCatalogueConfig &config)
    : config_(config), gateway_(config_.family) {
    setWindowTitle(config_.caption);

    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Adds a toolbar action named after its key; every action routes through Toolbar1_ButtonClick
    // with that name. A theme icon is used when a theme name is given, with the style's standard
    // pixmap as fallback.
    auto key = [this](const QString &name, const QString &text, QStyle::StandardPixmap icon,
                      const QString &theme = QString()) {
        const QIcon fallback = style()->standardIcon(icon);
        QAction *a = Toolbar1->addAction(
            theme.isEmpty() ? fallback : QIcon::fromTheme(theme, fallback), text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [this, name] { Toolbar1_ButtonClick(name); });
        return a;
    };
    // Print is created only for configs that can print and otherwise stays null.
    if (config_.canPrint)
        Print = key(QStringLiteral("Print"), QStringLiteral("打印"),
                    QStyle::SP_FileDialogDetailedView, QStringLiteral("document-print"));
    Add = key(QStringLiteral("Add"), QStringLiteral("增加"), QStyle::SP_FileIcon);
    Save = key(QStringLiteral("Save"), QStringLiteral("保存"), QStyle::SP_DialogSaveButton);
    Exit = key(QStringLiteral("Exit"), QStringLiteral("退出"), QStyle::SP_DialogCloseButton);

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setHeaderLabels({QStringLiteral("商品名称")});
    // itemChanged also fires for text changes, so code that sets item text or check state blocks
    // the list's signals first. The flag set here lets the itemClicked that follows a check-box
    // click skip the record reload.
    connect(ListView1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int) {
        checkFromClick_ = true;
        ListView1_ItemCheck(item);
    });
    connect(ListView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item, int) {
        // A click on the check box has run ItemCheck already.
        if (checkFromClick_) {
            checkFromClick_ = false;
            return;
        }
        ListView1_ItemClick(item);
    });
    // A press clears the flag, so a change that no click followed cannot swallow the next real
    // click.
    connect(ListView1, &QTreeWidget::itemPressed, this,
            [this](QTreeWidgetItem *, int) { checkFromClick_ = false; });

    Picture1 = new QWidget(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    // Ten slots, indices 0 to 9, so boxes are addressed by their configured index; indices without
    // a configured box stay null.
    txtFields.fill(nullptr, 10);
    for (const LocalCatalogueConfig::BoxConfig &b : config_.boxes) {
        QWidget *box;
        // Box 8 gets a multi-line edit, and boxText(8) is what UploadIntroduction sends; every
        // other index gets a single-line edit.
        if (b.index == 8) {
            auto *edit = new QPlainTextEdit(Picture1);
            edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            connect(edit, &QPlainTextEdit::textChanged, this, [this] { txtFields_Change(8); });
            box = edit;
        } else {
            auto *edit = new QLineEdit(Picture1);
            const int index = b.index;
            connect(edit, &QLineEdit::textChanged, this,
                    [this, index] { txtFields_Change(index); });
            box = edit;
        }
        box->setObjectName(QStringLiteral("txtFields_%1").arg(b.index));
        // Geometry is in twips, with a fixed width of 3270 until the split layout resizes the
        // boxes.
        box->setGeometry(Twips::rect(b.boxLeft, b.boxTop, 3270, b.boxHeight));
        txtFields[b.index] = box;
        // An empty label name gives the box no label; both configs use this for box 9.
        if (b.labelName[0] != '\0') {
            auto *label = new QLabel(QString::fromUtf8(b.caption), Picture1);
            label->setObjectName(QString::fromLatin1(b.labelName));
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setGeometry(Twips::rect(b.labelLeft, b.labelTop, 870, b.labelHeight));
            labels << label;
        }
    }
    // Box 0 is filled from the session's trade name and cannot be edited. Box 9 is hidden but is
    // still written by ShowRecord and read by fields().
    if (txtFields[0]) txtFields[0]->setEnabled(false);
    if (txtFields[9]) txtFields[9]->hide();
    // Only the number boxes are filtered, so eventFilter validates just those when they lose
    // focus.
    for (int index : config_.numericBoxes)
        if (txtFields[index]) txtFields[index]->installEventFilter(this);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);

    ListView1->resize(Twips::toPx(2700), 100);
    split = new SplitPane(this, {Toolbar1, StatusBar1, ListView1, Picture1, nullptr}, 2700);
    // After each layout the boxes take the panel width less 1000 twips. For example, a panel of
    // 5000 twips gives boxes 4000 wide. A panel narrower than 1000 twips leaves the boxes at their
    // size.
    split->setAfterLayout([this] {
        // The boxes follow the panel's width; the list's column the list's.
        const int width = Twips::fromPx(Picture1->width()) - 1000;
        for (QWidget *box : std::as_const(txtFields))
            if (box && width >= 0) box->resize(Twips::toPx(width), box->height());
        InitColumns();
    });
    // Opening size of 9600 by 7200 twips.
    resize(Twips::toPx(9600), Twips::toPx(7200));
}

// --- load, list, record -----------------------------------------------------------------

void LocalCatalogueForm::Form_Load() {
    InitColumns();
    // Add is enabled and Save disabled until ShowRecord has read a record.
    CanAdd = true;
    CanSave = false;
    UpdateToolbar();
    // LoadList has already shown the failure boxes, so the window only unloads here.
    if (!LoadList()) {
        unloadMe();
        return;
    }
    // An empty list leaves the boxes empty and the toolbar as set above.
    if (QTreeWidgetItem *first = ListView1->topLevelItem(0)) {
        ListView1->setCurrentItem(first);
        ShowRecord(keyId(first));
    }
    CheckConnection();
    showModeless();
    // Cleared last because the setBoxText calls in ShowRecord fire textChanged, which would
    // otherwise mark a freshly opened window as unsaved.
    Dirty = false;
}

void LocalCatalogueForm::InitColumns() {
    // Leaves 60 twips spare, clamped at 0 for a very narrow list.
    ListView1->setColumnWidth(0, std::max(0, ListView1->width() - Twips::toPx(60)));
}

void LocalCatalogueForm::UpdateToolbar() {
    Add->setEnabled(CanAdd);
    Save->setEnabled(CanSave);
}

bool LocalCatalogueForm::LoadList() {
    const Gateway::Result<QList<LocalCatalogueGateway::Row>> rows = gateway_.load();
    if (!rows) {
        showDbFailure(rows.status());
        return false;
    }
    // Blocking stops each new item's text and check state from running ListView1_ItemCheck.
    const QSignalBlocker block(ListView1);
    for (const LocalCatalogueGateway::Row &row : rows.value()) {
        auto *item = new QTreeWidgetItem(ListView1);
        // For example, id "12" is stored as "12 ID", which keyId parses back to 12.
        item->setData(0, KeyRole, row.id + KeySuffix);
        item->setText(0, row.name);
        item->setIcon(0, goodsIcon());
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The row's shown flag becomes its check box, which currentChecked later passes to save
        // and upload.
        item->setCheckState(0, row.shown ? Qt::Checked : Qt::Unchecked);
    }
    return true;
}

bool LocalCatalogueForm::ShowRecord(int id) {
    // Box 0 always shows the session's trade name, not a stored value. Other boxes take the
    // record's text and, where given, its tag as the widget's "Tag" property, which fields() sends
    // back on save. An index with no box is skipped, because txtFields.value gives null.
    const Gateway::Result<LocalCatalogueGateway::Fields> record = gateway_.record(id);
    if (record) {
        setBoxText(0, session().OwnTradeName);
        for (auto it = record->cbegin(); it != record->cend(); ++it) {
            if (it->text) setBoxText(it.key(), *it->text);
            if (it->tag && txtFields.value(it.key()))
                txtFields[it.key()]->setProperty("Tag", *it->tag);
        }
    } else if (record.failure() != Gateway::Failure::Refused) {
        return false; // not read; a row not held leaves the boxes as they are
    }
    CanAdd = CanSave = true;
    UpdateToolbar();
    return true;
}

// --- boxes -------------------------------------------------------------------------------

QString LocalCatalogueForm::boxText(int index) const {
    // value() gives null for an index outside the list, so an unknown index yields an empty
    // string.
    QWidget *box = txtFields.value(index);
    if (auto *line = qobject_cast<QLineEdit *>(box)) return line->text();
    // The multi-line box holds its line breaks as carriage return and line feed.
    if (auto *text = qobject_cast<QPlainTextEdit *>(box))
        return text->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return QString();
}

void LocalCatalogueForm::setBoxText(int index, const QString &text) {
    QWidget *box = txtFields.value(index);
    if (auto *line = qobject_cast<QLineEdit *>(box)) line->setText(text);
    if (auto *edit = qobject_cast<QPlainTextEdit *>(box)) {
        QString plain = text;
        // The inverse of boxText: CR LF pairs become plain line feeds. A null box or one of
        // another widget type is left alone.
        edit->setPlainText(plain.replace(QLatin1String("\r\n"), QLatin1String("\n")));
    }
}

void LocalCatalogueForm::txtFields_Change(int) {
    // Any change marks the record unsaved, including text that ShowRecord and AddRecord put in;
    // callers clear Dirty afterwards where that text is not an edit.
    Dirty = true;
}

bool LocalCatalogueForm::txtFields_Validate(int index) {
    // Boxes outside numericBoxes always pass; a number box that fails shows the refusal and
    // returns false.
    if (!config_.numericBoxes.contains(index)) return true;
    if (isNumeric(boxText(index))) return true;
    refuseNotANumber(index);
    return false;
}

bool LocalCatalogueForm::numberBoxesValid() {
    // Stops at the first failing box, so only one message appears; configured number boxes that
    // have no widget are skipped.
    for (int index : std::as_const(config_.numericBoxes))
        if (txtFields.value(index) && !txtFields_Validate(index)) return false;
    return true;
}

// "<label>：必须是数值,请重新输入", and the focus back in the box.
void LocalCatalogueForm::refuseNotANumber(int index) {
    QString name;
    for (const LocalCatalogueConfig::BoxConfig &b : std::as_const(config_.boxes))
        if (b.index == index) name = QString::fromUtf8(b.caption).remove(u' ');
    const QString message = QStringLiteral("必须是数值,请重新输入");
    NumberCheck::refuse(this, txtFields.value(index),
                        name.isEmpty() ? message : name + QStringLiteral("：") + message);
}

bool LocalCatalogueForm::eventFilter(QObject *watched, QEvent *event) {
    // Only focus that moves on to another control of this window leaves the box.
    if (event->type() == QEvent::FocusOut &&
        NumberCheck::leavesForControl(this, static_cast<QFocusEvent *>(event))) {
        // indexOf recovers the box number. Validation runs only while the window is visible, so
        // focus lost while it is hidden shows no message.
        const int index = int(txtFields.indexOf(static_cast<QWidget *>(watched)));
        if (index >= 0 && isVisible()) txtFields_Validate(index);
    }
    // The event always goes on to FormBase, whatever the validation gave.
    return FormBase::eventFilter(watched, event);
}

// --- list events -------------------------------------------------------------------------

void LocalCatalogueForm::ListView1_ItemClick(QTreeWidgetItem *item) {
    if (!item) return;
    CanAdd = CanSave = true;
    UpdateToolbar();
    // Dirty is cleared after ShowRecord so the box changes it causes do not count as edits;
    // earlier unsaved edits are no longer flagged.
    ShowRecord(keyId(item));
    Dirty = false;
}

void LocalCatalogueForm::ListView1_ItemCheck(QTreeWidgetItem *item) {
    // When the connection check fails nothing more happens, though the check box has already
    // toggled. A check on a row other than the current one first makes that row current and loads
    // its record, so the next save applies the new check state to that row.
    if (!item || !CheckConnection()) return;
    if (item != ListView1->currentItem()) {
        ListView1->setCurrentItem(item);
        ShowRecord(keyId(item));
    }
    Dirty = true;
}

// --- toolbar -----------------------------------------------------------------------------

void LocalCatalogueForm::Toolbar1_ButtonClick(const QString &key) {
    // Print runs only when the config allows it.
    if (key == QLatin1String("Add"))
        AddRecord();
    else if (key == QLatin1String("Save"))
        SaveRecord();
    else if (key == QLatin1String("Print") && config_.canPrint)
        PrintCatalogue();
    else if (key == QLatin1String("Exit"))
        close();
}

void LocalCatalogueForm::AddRecord() {
    {
        // The new item is made current with signals blocked, so no ItemCheck or record reload
        // runs. It has no key yet, so its first save passes keyId's result for an item without
        // key.
        const QSignalBlocker block(ListView1);
        auto *item = new QTreeWidgetItem(ListView1);
        item->setText(0, config_.newItemText);
        item->setIcon(0, goodsIcon());
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Checked);
        ListView1->setCurrentItem(item);
    }
    // A new record starts with ids and names that agree: the ids of the
    // record shown before go with their names.
    for (int index : std::as_const(config_.clearedByAdd)) {
        setBoxText(index, QString());
        if (QWidget *box = txtFields.value(index)) box->setProperty("Tag", QString());
    }
    // Box 0 is refilled with the trade name after clearing; the config's texts follow, for example
    // "0" in box 3 and "1" in box 5 for goods.
    setBoxText(0, session().OwnTradeName);
    for (const auto &[index, text] : std::as_const(config_.addTexts))
        setBoxText(index, text);
    // Set here so the new item counts as unsaved for Save and the close prompt.
    Dirty = true;
}

void LocalCatalogueForm::status(const QString &text) {
    StatusBar1->showMessage(text);
}

// The status after a local save that stored nothing: why, where the member
// can do something about it.
QString LocalCatalogueForm::localFailure() const {
    // Stale gets the message that asks the member to reopen the window. Every other failure,
    // including the Invalid preset when a number check fails, gets the general one.
    if (localFailure_ == Gateway::Failure::Stale)
        return QStringLiteral("本地保存失败：该记录已在其它窗口中修改，"
                              "请关闭本窗口（不保存）并重新打开后再修改");
    return QStringLiteral("本地保存失败！！！");
}

void LocalCatalogueForm::SaveRecord() {
    // After the local save, upload needs all three: fewer than 50 list items or a member level
    // above 0, login mode 1, and CanSave. For example, a level-0 member with 50 items saves
    // locally only.
    if (!Dirty) return;
    if (!SaveRecordLocal()) {
        status(localFailure());
        return;
    }
    Dirty = false;
    status(QStringLiteral("本地保存成功！！！"));
    const bool mayUpload = ListView1->topLevelItemCount() < 50 || session().MemberLevel > 0;
    if (!(mayUpload && session().LoginMode == 1 && CanSave)) return;
    // The portal keeps some of these texts as numbers: a text that is none
    // is not sent. The status tells the refusal before the box names the field.
    if (const std::optional<int> index = gateway_.notANumber(fields())) {
        status(QStringLiteral("网络保存失败！！！"));
        refuseNotANumber(*index);
        return;
    }
    if (UploadRecord()) {
        // The introduction is sent only after the record upload succeeds, and its result does not
        // change the status shown.
        UploadIntroduction();
        Dirty = false;
        status(QStringLiteral("网络保存成功！！！"));
    } else {
        // refusal_ holds the message UploadRecord built for an unsendable text.
        status(refusal_.isEmpty() ? QStringLiteral("网络保存失败！！！") : refusal_);
    }
}

void LocalCatalogueForm::PrintCatalogue() {
    // Pending edits are saved locally first; the report is built whether or not that save
    // succeeded.
    if (Dirty) {
        if (SaveRecordLocal()) {
            Dirty = false;
            status(QStringLiteral("保存成功！！！"));
        } else {
            status(localFailure());
        }
    }
    // The report data comes from the gateway as a whole, not from the list; a failure shows the
    // two boxes and no report.
    const Gateway::Result<Report::DataPtr> data = LocalCatalogueGateway::catalogueReport();
    if (!data) {
        showDbFailure(data.status());
        return;
    }
    // Depends on rptXIMU having been registered, which registerCatalogueForms does.
    Report::Document &report = Report::get(QStringLiteral("rptXIMU"));
    report.setDataSource(data.value());
    report.show();
}

// --- saving ------------------------------------------------------------------------------

// Every box's text and tag, numbered as the boxes are.
LocalCatalogueGateway::Fields LocalCatalogueForm::fields() const {
    LocalCatalogueGateway::Fields out;
    // Keyed by box index, with null slots skipped. For example, services have no boxes 5 to 7 and
    // send only their own boxes, hidden box 9 included.
    for (int index = 0; index < txtFields.size(); ++index)
        if (const QWidget *box = txtFields.at(index))
            out.insert(index, {boxText(index), box->property("Tag").toString()});
    return out;
}

bool LocalCatalogueForm::currentChecked() const {
    const QTreeWidgetItem *item = ListView1->currentItem();
    // False with no current item, so such a save stores the row as unchecked.
    return item && item->checkState(0) == Qt::Checked;
}

bool LocalCatalogueForm::SaveRecordLocal() {
    // The result of an earlier save does not stand beside this one's messages.
    StatusBar1->clearMessage();
    // Preset to Invalid so that a return from the number check reports the general failure through
    // localFailure().
    localFailure_ = Gateway::Failure::Invalid;
    // A number box that holds no number is named before anything is stored.
    if (!numberBoxesValid()) return false;
    QTreeWidgetItem *item = ListView1->currentItem();
    // A failure keeps the stored row as it was and the edits in the boxes.
    const Gateway::Result<QString> id = gateway_.saveLocal(keyId(item), fields(), currentChecked());
    // Kept whatever the outcome, replacing the preset.
    localFailure_ = id.failure();
    if (!id) return false;
    // The item takes the returned id as its key, so later saves pass that id, and it shows box 2's
    // text as its name. Signals are blocked so the rename does not run ItemCheck.
    if (item) {
        const QSignalBlocker block(ListView1);
        item->setData(0, KeyRole, id.value() + KeySuffix);
        item->setText(0, boxText(2));
    }
    return true;
}

// A text the portal cannot keep stops the upload before anything is sent; the
// local row keeps the text as typed.
bool LocalCatalogueForm::UploadRecord() {
    const Gateway::Result<qint64> stored = gateway_.upload(fields(), currentChecked());
    refusal_.clear();
    // Only an Unsendable failure sets refusal_. The status field holds a box index as text, for
    // example "3" for the price box, whose caption goes into the message; a field that is not a
    // number gives an empty caption.
    if (stored.failure() == Gateway::Failure::Unsendable) {
        bool isBox = false;
        const int index = stored.status().field().toInt(&isBox);
        QString caption;
        for (const LocalCatalogueConfig::BoxConfig &b : std::as_const(config_.boxes))
            if (isBox && b.index == index) caption = QString::fromUtf8(b.caption);
        refusal_ = PortalText::message(caption, stored.status().detail());
    }
    return stored.ok();
}

bool LocalCatalogueForm::UploadIntroduction() {
    // The busy state lasts until the upload returns.
    BusyScope wait;
    return gateway_.uploadIntroduction(boxText(8)).ok();
}

// --- closing -----------------------------------------------------------------------------

bool LocalCatalogueForm::Form_QueryUnload() {
    // Returning true lets the window close. Yes saves locally and keeps the window open if that
    // fails; No closes and discards the edits; Cancel or dismissing the box keeps the window open.
    // Only the local save runs here, with no upload.
    if (!Dirty) return true;
    switch (MsgBox::show(QStringLiteral("数据尚未保存，是否保存"),
                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes:
        if (!SaveRecordLocal()) {
            status(localFailure());
            return false;
        }
        Dirty = false;
        status(QStringLiteral("保存成功！！！"));
        return true;
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}
