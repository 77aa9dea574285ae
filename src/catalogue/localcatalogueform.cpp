#include "catalogue/localcatalogueform.h"

#include "localdb/dberror.h"
#include "localdb/getdata.h"
#include "base/session.h"
#include "platform/dberrorbox.h"
#include "platform/hourglass.h"
#include "platform/msgbox.h"
#include "net/portalread.h"
#include "net/portalrequests.h"
#include "net/ras.h"
#include "platform/reportdocument.h"
#include "localdb/reportsource.h"
#include "ui/splitpane.h"
#include "platform/twips.h"

#include <QAction>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

namespace {
const int KeyRole = Qt::UserRole;
const QString KeySuffix = QStringLiteral(" ID");

// The list key's numeric prefix ("12 ID" -> 12); 0 for an item without key.
int keyId(const QTreeWidgetItem *item) {
    if (!item) return 0;
    return int(PortalValue::leadingNumber(item->data(0, KeyRole).toString()));
}

QString tagOf(const QWidget *box) {
    return box ? box->property("Tag").toString() : QString();
}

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

bool isNumeric(const QString &text) {
    bool ok = false;
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    t.toDouble(&ok);
    return ok;
}
} // namespace

LocalCatalogueForm::LocalCatalogueForm(const LocalCatalogueConfig &config) : config_(config) {
    setWindowTitle(config_.caption);

    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    auto key = [this](const QString &name, const QString &text, QStyle::StandardPixmap icon,
                      const QString &theme = QString()) {
        const QIcon fallback = style()->standardIcon(icon);
        QAction *a = Toolbar1->addAction(
            theme.isEmpty() ? fallback : QIcon::fromTheme(theme, fallback), text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [this, name] { Toolbar1_ButtonClick(name); });
        return a;
    };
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
    connect(ListView1, &QTreeWidget::itemPressed, this,
            [this](QTreeWidgetItem *, int) { checkFromClick_ = false; });

    Picture1 = new QWidget(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    txtFields.fill(nullptr, 10);
    for (const LocalCatalogueConfig::BoxConfig &b : config_.boxes) {
        QWidget *box;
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
        box->setGeometry(Twips::rect(b.boxLeft, b.boxTop, 3270, b.boxHeight));
        txtFields[b.index] = box;
        if (b.labelName[0] != '\0') {
            auto *label = new QLabel(QString::fromUtf8(b.caption), Picture1);
            label->setObjectName(QString::fromLatin1(b.labelName));
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setGeometry(Twips::rect(b.labelLeft, b.labelTop, 870, b.labelHeight));
            labels << label;
        }
    }
    if (txtFields[0]) txtFields[0]->setEnabled(false);
    if (txtFields[9]) txtFields[9]->hide();
    for (int index : config_.numericBoxes)
        if (txtFields[index]) txtFields[index]->installEventFilter(this);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);

    ListView1->resize(Twips::toPx(2700), 100);
    split = new SplitPane(this, {Toolbar1, StatusBar1, ListView1, Picture1, nullptr}, 2700);
    split->setAfterLayout([this] {
        // The boxes follow the panel's width; the list's column the list's.
        const int width = Twips::fromPx(Picture1->width()) - 1000;
        for (QWidget *box : std::as_const(txtFields))
            if (box && width >= 0) box->resize(Twips::toPx(width), box->height());
        InitColumns();
    });
    resize(Twips::toPx(9600), Twips::toPx(7200));
}

// --- load, list, record -----------------------------------------------------------------

void LocalCatalogueForm::Form_Load() {
    InitColumns();
    CanAdd = true;
    CanSave = false;
    UpdateToolbar();
    try {
        LoadList();
    } catch (const LocalDb::DbError &e) {
        LocalDb::showDbError(e);
        unloadMe();
        return;
    }
    if (QTreeWidgetItem *first = ListView1->topLevelItem(0)) {
        ListView1->setCurrentItem(first);
        ShowRecord(keyId(first));
    }
    CheckConnection();
    showModeless();
    Dirty = false;
}

void LocalCatalogueForm::InitColumns() {
    ListView1->setColumnWidth(0, std::max(0, ListView1->width() - Twips::toPx(60)));
}

void LocalCatalogueForm::UpdateToolbar() {
    Add->setEnabled(CanAdd);
    Save->setEnabled(CanSave);
}

void LocalCatalogueForm::LoadList() {
    GetData db;
    const QString sql = QStringLiteral("SELECT * FROM %1 WHERE QIYE_ID=?").arg(config_.table);
    ListRecords = config_.table == QLatin1String("FUWU") ? db.GetFUWU(sql, {session().OwnLocalId})
                                                         : db.GetXIMU(sql, {session().OwnLocalId});
    const QSignalBlocker block(ListView1);
    for (ListRecords->moveFirst(); !ListRecords->eof(); ListRecords->moveNext()) {
        auto *item = new QTreeWidgetItem(ListView1);
        item->setData(0, KeyRole, ListRecords->text(QStringLiteral("id")) + KeySuffix);
        item->setText(0, ListRecords->text(QStringLiteral("XIMU")));
        item->setIcon(0, goodsIcon());
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, ListRecords->value(QStringLiteral("NOTH")).toInt() != 0
                                   ? Qt::Checked
                                   : Qt::Unchecked);
    }
}

bool LocalCatalogueForm::ShowRecord(int id) {
    try {
        ListRecords->moveFirst();
        if (ListRecords->find(QStringLiteral("ID"), id)) {
            setBoxText(0, session().OwnTradeName);
            for (const LocalCatalogueConfig::BoxConfig &b : config_.boxes) {
                if (b.field[0] != '\0')
                    setBoxText(b.index, ListRecords->text(QString::fromLatin1(b.field)).trimmed());
                if (b.tagField[0] != '\0')
                    txtFields[b.index]->setProperty(
                        "Tag", ListRecords->text(QString::fromLatin1(b.tagField)).trimmed());
            }
        }
    } catch (const LocalDb::DbError &) {
        return false;
    }
    CanAdd = CanSave = true;
    UpdateToolbar();
    return true;
}

// --- boxes -------------------------------------------------------------------------------

QString LocalCatalogueForm::boxText(int index) const {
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
        edit->setPlainText(plain.replace(QLatin1String("\r\n"), QLatin1String("\n")));
    }
}

void LocalCatalogueForm::txtFields_Change(int) {
    Dirty = true;
}

bool LocalCatalogueForm::txtFields_Validate(int index) {
    if (!config_.numericBoxes.contains(index)) return true;
    if (isNumeric(boxText(index))) return true;
    MsgBox::show(QStringLiteral("必须是数值,请重新输入"), QMessageBox::Ok);
    QWidget *box = txtFields.value(index);
    QTimer::singleShot(0, box, [box] { box->setFocus(); });
    return false;
}

bool LocalCatalogueForm::eventFilter(QObject *watched, QEvent *event) {
    // Focus that moves to another window (or a message box) is no leaving of the box.
    if (event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent *>(event)->reason() != Qt::ActiveWindowFocusReason &&
        static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason) {
        const int index = int(txtFields.indexOf(static_cast<QWidget *>(watched)));
        if (index >= 0 && isVisible()) txtFields_Validate(index);
    }
    return FormBase::eventFilter(watched, event);
}

// --- list events -------------------------------------------------------------------------

void LocalCatalogueForm::ListView1_ItemClick(QTreeWidgetItem *item) {
    if (!item) return;
    CanAdd = CanSave = true;
    UpdateToolbar();
    ShowRecord(keyId(item));
    Dirty = false;
}

void LocalCatalogueForm::ListView1_ItemCheck(QTreeWidgetItem *item) {
    if (!item || !CheckConnection()) return;
    if (item != ListView1->currentItem()) {
        ListView1->setCurrentItem(item);
        ShowRecord(keyId(item));
    }
    Dirty = true;
}

// --- toolbar -----------------------------------------------------------------------------

void LocalCatalogueForm::Toolbar1_ButtonClick(const QString &key) {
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
    setBoxText(0, session().OwnTradeName);
    setBoxText(1, QStringLiteral("NO"));
    setBoxText(2, config_.newItemText);
    setBoxText(3, QStringLiteral("0"));
    setBoxText(4, QStringLiteral("说明"));
    setBoxText(5, QStringLiteral("1"));
    Dirty = true;
}

void LocalCatalogueForm::status(const QString &text) {
    StatusBar1->showMessage(text);
}

void LocalCatalogueForm::SaveRecord() {
    if (!Dirty) return;
    if (!SaveRecordLocal()) {
        status(QStringLiteral("本地保存失败！！！"));
        return;
    }
    Dirty = false;
    status(QStringLiteral("本地保存成功！！！"));
    const bool mayUpload = ListView1->topLevelItemCount() < 50 || session().MemberLevel > 0;
    if (!(mayUpload && session().LoginMode == 1 && CanSave)) return;
    if (UploadRecord()) {
        UploadIntroduction();
        Dirty = false;
        status(QStringLiteral("网络保存成功！！！"));
    } else {
        status(QStringLiteral("网络保存失败！！！"));
    }
}

void LocalCatalogueForm::PrintCatalogue() {
    if (Dirty) {
        if (SaveRecordLocal()) {
            Dirty = false;
            status(QStringLiteral("保存成功！！！"));
        } else {
            status(QStringLiteral("本地保存失败！！！"));
        }
    }
    try {
        GetData db;
        LocalDb::ShapeCommand command;
        command.alias = QStringLiteral("Cmd_Ximu");
        command.sql = QStringLiteral("select * from ximu where qiye_id=?");
        command.params = {session().OwnLocalId};
        Report::Document &report = Report::get(QStringLiteral("rptXIMU"));
        report.setDataSource(LocalDb::reportData(db.GetCmdXimu(command)));
        report.show();
    } catch (const LocalDb::DbError &e) {
        LocalDb::showDbError(e);
    }
}

// --- saving ------------------------------------------------------------------------------

QVariant LocalCatalogueForm::valueOf(const LocalCatalogueConfig::Value &value) const {
    using V = LocalCatalogueConfig::Value;
    switch (value.kind) {
    case V::OwnLocalId:
        return session().OwnLocalId;
    case V::OwnFirmId:
        return session().OwnFirmId;
    case V::OwnFirmName:
        return session().OwnFirmName;
    case V::Box:
        return boxText(value.box);
    case V::BoxTrimmed:
        return boxText(value.box).trimmed();
    case V::TagNumber:
        return PortalValue::leadingNumber(tagOf(txtFields.value(value.box)));
    case V::Checked: {
        const QTreeWidgetItem *item = ListView1->currentItem();
        return item && item->checkState(0) == Qt::Checked;
    }
    }
    return QVariant();
}

QString LocalCatalogueForm::uploadText(const LocalCatalogueConfig::Value &value) const {
    using V = LocalCatalogueConfig::Value;
    switch (value.kind) {
    case V::Checked:
        return PortalValue::truth(valueOf(value).toBool());
    case V::OwnLocalId:
    case V::OwnFirmId:
    case V::TagNumber:
        return PortalValue::number(valueOf(value).toLongLong());
    default:
        return valueOf(value).toString();
    }
}

bool LocalCatalogueForm::SaveRecordLocal() {
    QTreeWidgetItem *item = ListView1->currentItem();
    try {
        const int id = keyId(item);
        ListRecords->moveFirst();
        if (id == 0 || !ListRecords->find(QStringLiteral("id"), id)) ListRecords->addNew();
        for (const LocalCatalogueConfig::Column &c : config_.localColumns)
            ListRecords->setValue(QString::fromLatin1(c.name), valueOf(c.value));
        ListRecords->update();
    } catch (const LocalDb::DbError &) {
        // The stored row stays as it was; the edits stay in the boxes.
        try {
            ListRecords->cancelUpdate();
        } catch (const LocalDb::DbError &) {
        }
        return false;
    }
    if (item) {
        const QSignalBlocker block(ListView1);
        item->setData(0, KeyRole, ListRecords->text(QStringLiteral("id")) + KeySuffix);
        item->setText(0, boxText(2));
    }
    return true;
}

bool LocalCatalogueForm::UploadRecord() {
    try {
        const qint64 portalId = ListRecords->bof() || ListRecords->eof()
                                    ? 0
                                    : ListRecords->value(QStringLiteral("R_ID")).toLongLong();
        PortalRequest::FieldValues fields;
        for (const LocalCatalogueConfig::Column &c : config_.uploadFields) {
            const QString text = uploadText(c.value);
            if (c.onlyWhenHeld && text.trimmed().isEmpty()) continue;
            fields.append({QString::fromLatin1(c.name), text});
        }
        const QString address = PortalRequest::saveQuery(
            config_.portalTable, PortalRequest::recordCondition(config_.portalTable, portalId),
            fields);
        qint64 answer = 0;
        if (!PortalRead::firstCellNumber(address, answer)) return false;
        // 0 is the portal's refusal: the row keeps the id it had.
        if (answer <= 0) return false;
        ListRecords->setValue(QStringLiteral("R_ID"), answer);
        ListRecords->update();
        return true;
    } catch (const LocalDb::DbError &) {
        try {
            ListRecords->cancelUpdate();
        } catch (const LocalDb::DbError &) {
        }
        return false;
    }
}

bool LocalCatalogueForm::UploadIntroduction() {
    try {
        const qint64 portalId = ListRecords->value(QStringLiteral("R_ID")).toLongLong();
        Hourglass wait;
        PortalRead::post(PortalRequest::textPost(
            config_.portalTable, PortalRequest::recordCondition(config_.portalTable, portalId),
            QStringLiteral("JISH"), boxText(8)));
        return true;
    } catch (const LocalDb::DbError &) {
        return false;
    }
}

// --- closing -----------------------------------------------------------------------------

bool LocalCatalogueForm::Form_QueryUnload() {
    if (!Dirty) return true;
    switch (MsgBox::show(QStringLiteral("数据尚未保存，是否保存"),
                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes:
        if (!SaveRecordLocal()) {
            status(QStringLiteral("本地保存失败！！！"));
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
