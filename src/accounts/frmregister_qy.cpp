#include "accounts/frmregister_qy.h"

#include "accounts/brandpicture.h"
#include "app/dbfailure.h"
#include "app/frmmsgbox.h"
#include "base/busy.h"
#include "base/config.h"
#include "base/loginexpiry.h"
#include "base/session.h"
#include "gateways/membergateway.h"
#include "gateways/portaltext.h"
#include "net/ras.h"
#include "platform/dberrorbox.h"
#include "platform/filedialogs.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/pageview.h"
#include "platform/twips.h"
#include "ui/tag.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

namespace {
// The boxes of the tab "注册信息": label, and whether the box is locked
// (filled by code or by a picker only).
struct Box {
    const char *label;
    bool locked;
};
const Box RegistrationBoxes[11] = {{"编    号", true},   {"注册电话*", false}, {"口    令*", false},
                                   {"全    称*", false}, {"地    址*", false}, {"邮    编*", false},
                                   {"电    话*", false}, {"国    家*", true},  {"省    份*", true},
                                   {"城    市*", false}, {"行    业*", false}};
const char *const BasicLabels[10] = {"传    真", "负 责 人", "联 系 人", "手    机", "呼    机",
                                     "主    页", "邮    箱", "开户银行", "帐 户 号", "税    号"};

constexpr int RowTwips = 360;

// The text of a multi-line box with its line breaks as the portal stores
// them (carriage return and line feed, which the value encoder writes "<br>").
QString portalText(const QPlainTextEdit *box) {
    QString text = box->toPlainText();
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

QLabel *label(QWidget *parent, const QString &text, int row) {
    auto *l = new QLabel(text, parent);
    l->setGeometry(Twips::rect(90, 90 + row * RowTwips, 1020, 300));
    return l;
}
} // namespace

FrmRegister_QY::FrmRegister_QY() {
    setWindowTitle(QStringLiteral("用户信息"));
    setFixedSize(Twips::toPx(7380), Twips::toPx(5370));

    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    Toolbar1->setGeometry(0, 0, width(), Twips::toPx(390));
    Save = Toolbar1->addAction(QStringLiteral("保存"));
    Save->setObjectName(QStringLiteral("Save"));
    Exit = Toolbar1->addAction(QStringLiteral("退出"));
    Exit->setObjectName(QStringLiteral("Exit"));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(Twips::rect(180, 795, 2100, 4020));
    Image1->setPixmap(BrandPicture::registration(Image1->size()));

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    SSTab1->setGeometry(Twips::rect(2475, 405, 4800, 4515));
    buildRegistrationTab();
    buildBasicTab();
    buildTextTab(0, QStringLiteral("介绍"));
    buildTextTab(1, QStringLiteral("留言"));
    buildPictureTab();

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setGeometry(0, height() - Twips::toPx(315), width(), Twips::toPx(315));

    for (QLineEdit *box : TxtField0)
        connect(box, &QLineEdit::textChanged, this, [this] { Dirty = true; });
    for (QLineEdit *box : TxtField1)
        connect(box, &QLineEdit::textChanged, this, [this] { Dirty = true; });
    for (QPlainTextEdit *box : TxtField3)
        connect(box, &QPlainTextEdit::textChanged, this, [this] { Dirty = true; });
    connect(Save, &QAction::triggered, this,
            [this] { Toolbar1_ButtonClick(QStringLiteral("Save")); });
    connect(Exit, &QAction::triggered, this,
            [this] { Toolbar1_ButtonClick(QStringLiteral("Exit")); });
    connect(Command1, &QPushButton::clicked, this, &FrmRegister_QY::Command1_Click);
    connect(Command2, &QToolButton::clicked, this, &FrmRegister_QY::Command2_Click);
    connect(Command3, &QToolButton::clicked, this, &FrmRegister_QY::Command3_Click);
    connect(Command4, &QToolButton::clicked, this, &FrmRegister_QY::Command4_Click);
    connect(Command5, &QToolButton::clicked, this, &FrmRegister_QY::Command5_Click);
}

void FrmRegister_QY::buildRegistrationTab() {
    auto *page = new QWidget;
    for (int i = 0; i < 11; ++i) {
        label(page, QString::fromUtf8(RegistrationBoxes[i].label), i);
        auto *box = new QLineEdit(page);
        box->setObjectName(QStringLiteral("TxtField0_%1").arg(i));
        box->setGeometry(Twips::rect(1140, 60 + i * RowTwips, 3000, 330));
        box->setEnabled(!RegistrationBoxes[i].locked);
        TxtField0[i] = box;
    }
    TxtField0[2]->setEchoMode(QLineEdit::Password);
    auto pickerButton = [page](const char *name, int row) {
        auto *b = new QToolButton(page);
        b->setObjectName(QString::fromLatin1(name));
        b->setArrowType(Qt::DownArrow);
        b->setGeometry(Twips::rect(4185, 105 + row * RowTwips, 255, 240));
        return b;
    };
    Command3 = pickerButton("Command3", 7);
    Command4 = pickerButton("Command4", 8);
    Command5 = pickerButton("Command5", 9);
    Command2 = pickerButton("Command2", 10);
    SSTab1->addTab(page, QStringLiteral("注册信息"));
}

void FrmRegister_QY::buildBasicTab() {
    auto *page = new QWidget;
    for (int i = 0; i < 10; ++i) {
        label(page, QString::fromUtf8(BasicLabels[i]), i);
        auto *box = new QLineEdit(page);
        box->setObjectName(QStringLiteral("TxtField1_%1").arg(i));
        box->setGeometry(Twips::rect(1140, 60 + i * RowTwips, 3300, 330));
        TxtField1[i] = box;
    }
    SSTab1->addTab(page, QStringLiteral("基本信息"));
}

void FrmRegister_QY::buildTextTab(int index, const QString &caption) {
    auto *page = new QWidget;
    auto *box = new QPlainTextEdit(page);
    box->setObjectName(QStringLiteral("TxtField3_%1").arg(index));
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setGeometry(Twips::rect(60, 60, 4560, 3960));
    TxtField3[index] = box;
    SSTab1->addTab(page, caption);
}

void FrmRegister_QY::buildPictureTab() {
    auto *page = new QWidget;
    ImagePICT = new QLabel(page);
    ImagePICT->setObjectName(QStringLiteral("ImagePICT"));
    ImagePICT->setFrameShape(QFrame::StyledPanel);
    ImagePICT->setAlignment(Qt::AlignCenter);
    ImagePICT->setGeometry(Twips::rect(60, 60, 2160, 3480));
    Command1 = new QPushButton(QStringLiteral("..."), page);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(Twips::rect(60, 3600, 600, 330));
    WebBrowserPICT = new PageView(page);
    WebBrowserPICT->setObjectName(QStringLiteral("WebBrowserPICT"));
    WebBrowserPICT->setGeometry(Twips::rect(2340, 60, 2280, 3960));
    SSTab1->addTab(page, QStringLiteral("图片"));
}

void FrmRegister_QY::Form_Load() {
    pickers_.clear();
    editing_ = false;
    editedFirm_ = session().OwnFirmId;
    WebBrowserPICT->Navigate(QStringLiteral("about:blank"));
    if (!SaveButtonState()) {
        // The boxes stay empty: the window says why for as long as it is open,
        // in the words every window uses.
        const QString failed = QStringLiteral("网络连接失败！！！");
        StatusBar1->showMessage(failed);
        frmMsgBox::showMessage(failed);
        CheckConnection();
    } else {
        if (session().OwnFirmId != 0) {
            editing_ = true;
            if (!LoadMemberData()) {
                // An existing member's record that cannot be read must not
                // turn into an empty form whose save would blank it.
                MsgBox::show(QStringLiteral("未能读取注册信息，请稍后再试"));
                unloadMe();
                return;
            }
            TxtField0[1]->setEnabled(false);
        }
    }
    showModeless();
    Dirty = false;
}

bool FrmRegister_QY::SaveButtonState() {
    Save->setEnabled(CheckConnection());
    return CheckConnection();
}

bool FrmRegister_QY::LoadMemberData() {
    const auto read = MemberGateway::readRecord(session().OwnFirmId);
    if (!read) return false;
    const MemberGateway::Record &record = read.value();
    for (int i = 0; i <= 6; ++i)
        TxtField0[i]->setText(record.registration.at(i));
    for (int i = 0; i < 4; ++i)
        Tag::set(TxtField0[7 + i], record.pickedIds.at(i));
    for (int i = 0; i < 4; ++i)
        TxtField0[7 + i]->setText(record.picked.at(i));
    for (int i = 0; i < 10; ++i)
        TxtField1[i]->setText(record.basic.at(i));
    TxtField3[0]->setPlainText(record.introduction);
    TxtField3[1]->setPlainText(record.message);
    if (Config::ViewPict == 1) WebBrowserPICT->Navigate(MemberGateway::ownPictureAddress());
    return true;
}

void FrmRegister_QY::Toolbar1_ButtonClick(const QString &key) {
    if (!CheckConnection()) return;
    if (key == QLatin1String("Save")) {
        SaveCheck();
    } else if (key == QLatin1String("Exit")) {
        if (Form_QueryUnload()) unloadMe();
    }
}

void FrmRegister_QY::SaveCheck() {
    for (int i = 1; i <= 10; ++i) {
        // The portal never hands the password back: editing a registration,
        // an empty password box keeps the stored password.
        if (i == 2 && editing_) continue;
        if (TxtField0[i]->text().isEmpty()) {
            MsgBox::show(QStringLiteral("请填写注册信息"));
            focusMissing(i);
            return;
        }
    }
    if (Dirty && SaveRegistration()) Dirty = false;
}

void FrmRegister_QY::focusMissing(int index) {
    SSTab1->setCurrentIndex(0);
    // A box filled only by its picker button takes no typing: its button gets the focus.
    QWidget *target = TxtField0[index];
    if (!target->isEnabled()) {
        if (index == 7)
            target = Command3;
        else if (index == 8)
            target = Command4;
    }
    target->setFocus(Qt::OtherFocusReason);
}

bool FrmRegister_QY::SaveRegistration() {
    heldBack_ = false;
    // The boxes hold the record of the member who was logged in when they were
    // read, or a new member's while nobody was: after another member's login
    // a save would write them into that member's record.
    if (session().OwnFirmId != editedFirm_) {
        frmMsgBox::showMessage(QStringLiteral("网络注册/修改失败！！！"),
                               QStringLiteral("登录的会员已更换，请关闭本窗口后重新打开"));
        return false;
    }
    // Nothing goes while any box holds characters the portal cannot keep:
    // neither the record nor its long texts.
    if (const QString refused = unsendableText(); !refused.isEmpty()) {
        frmMsgBox::showMessage(QStringLiteral("网络注册/修改失败！！！"), refused);
        return false;
    }
    // A new member's save signs it in on the portal in place of whoever was
    // logged in before: the windows holding that member's records close as at
    // another member's login, and their changes are asked about first, while
    // they can still be stored. Cancel, or a save that failed, sends nothing.
    const bool newMember = session().OwnFirmId == 0;
    if (newMember && !Forms::queryUnloadMemberCaches()) {
        heldBack_ = true;
        return false;
    }
    const LoginExpiry &expiry = LoginExpiry::instance();
    const int refusalsBefore = expiry.refusals();
    const bool announcedBefore = expiry.announced();
    if (!SaveMemberRecord()) {
        if (expiry.refusals() != refusalsBefore) {
            // Refused because the member's login has ended: that is the one
            // message. The main window announces a newly ended login and
            // offers the login window; one it announced before, or a refusal
            // it does not announce, is said here.
            if (announcedBefore || !expiry.announced())
                MsgBox::show(LoginExpiry::message(), QMessageBox::Ok, QString(),
                             QMessageBox::Information, this);
            return false;
        }
        // A portal too busy to take the save says so, and the member tries
        // again later; anything else is a refused name or number.
        frmMsgBox::showMessage(QStringLiteral("网络注册/修改失败！！！"),
                               portalBusy_ ? MemberAnswer::busyText()
                                           : QStringLiteral("注册名称或编号失败"));
        CheckConnection();
        return false;
    }
    // The boxes are the saved member's record from now on.
    editedFirm_ = session().OwnFirmId;
    if (newMember) session().signedInByRegistration();
    UploadIntroduction();
    UploadMessage();
    frmMsgBox::showMessage(QStringLiteral("网络注册/修改成功！！！"),
                           QStringLiteral("用户编号：") + session().OwnUserNo,
                           QStringLiteral("用户名称：") + session().OwnFirmName);
    CheckConnection();
    // The local account follows only a save the portal accepted.
    if (session().OwnFirmId != 0) SaveLocalAccount();
    return true;
}

MemberGateway::Save FrmRegister_QY::saveValues() const {
    MemberGateway::Save save;
    for (int i = 0; i < 6; ++i)
        save.registration << TxtField0[1 + i]->text().trimmed();
    for (int i = 0; i < 4; ++i) {
        save.pickedTags << Tag::of(TxtField0[7 + i]);
        save.picked << TxtField0[7 + i]->text().trimmed();
    }
    for (int i = 0; i < 10; ++i)
        save.basic << TxtField1[i]->text().trimmed();
    return save;
}

QString FrmRegister_QY::unsendableText() const {
    const Gateway::Status texts =
        MemberGateway::checkTexts(saveValues(), portalText(TxtField3[0]), portalText(TxtField3[1]));
    if (texts.failure() != Gateway::Failure::Unsendable) return QString();
    // The save's names for the boxes, in the order of the boxes.
    static const char *const registration[6] = {"USER_NAME", "USER_PASS", "QIYE",
                                                "DIZH",      "YOBI",      "DIHU"};
    static const char *const picked[4] = {"guji", "shen", "area", "haye"};
    static const char *const basic[10] = {"CHZH", "FUZH",  "LIXI", "SHJI", "HUJI",
                                          "ZHYE", "EMAIL", "KHYH", "YHZH", "SHHA"};
    const QString field = texts.field();
    const auto is = [&field](const char *name) {
        return field.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    QString where;
    for (int i = 0; i < 6; ++i)
        if (is(registration[i])) where = QString::fromUtf8(RegistrationBoxes[1 + i].label);
    for (int i = 0; i < 4; ++i)
        if (is(picked[i])) where = QString::fromUtf8(RegistrationBoxes[7 + i].label);
    for (int i = 0; i < 10; ++i)
        if (is(basic[i])) where = QString::fromUtf8(BasicLabels[i]);
    if (is("JISH")) where = QStringLiteral("介绍");
    if (is("YHLY")) where = QStringLiteral("留言");
    where.remove(QLatin1Char('*'));
    // The password's characters are not shown, only where they are.
    if (is("USER_PASS")) return PortalText::message(where, QString()).chopped(1);
    return PortalText::message(where, texts.detail());
}

bool FrmRegister_QY::SaveMemberRecord() {
    const MemberAnswer::Outcome outcome = MemberGateway::saveRecord(saveValues());
    portalBusy_ = outcome == MemberAnswer::Outcome::Busy;
    if (outcome != MemberAnswer::Outcome::Accepted) return false;
    TxtField0[0]->setText(session().OwnUserNo);
    return true;
}

void FrmRegister_QY::UploadIntroduction() {
    BusyScope wait;
    MemberGateway::uploadIntroduction(portalText(TxtField3[0]));
}

void FrmRegister_QY::UploadMessage() {
    BusyScope wait;
    MemberGateway::uploadMessage(portalText(TxtField3[1]));
}

bool FrmRegister_QY::SaveLocalAccount() {
    // The password as the portal received it; an empty box keeps the stored hash.
    const auto saved = MemberGateway::saveLocalAccount(session().OwnFirmId, session().OwnUserNo,
                                                       TxtField0[3]->text().trimmed(),
                                                       TxtField0[2]->text().trimmed());
    if (!saved) {
        showDbFailure(saved.status());
        unloadMe();
        return false;
    }
    return saved.value();
}

bool FrmRegister_QY::Form_QueryUnload() {
    if (!Dirty) return true;
    const auto answer = MsgBox::show(QStringLiteral("数据尚未保存，是否保存"),
                                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel) return false;
    if (answer == QMessageBox::Yes) {
        if (SaveRegistration()) {
            Dirty = false;
            StatusBar1->showMessage(QStringLiteral("用户信息保存成功！！！"));
        } else if (heldBack_) {
            // Another window kept its changes: the registration stays open
            // with what was typed, to be sent once they are settled.
            return false;
        } else {
            StatusBar1->showMessage(QStringLiteral("用户信息保存失败！！！"));
        }
    }
    return true;
}

void FrmRegister_QY::Form_Unload() {
    pickers_.unloadFlagged();
}

void FrmRegister_QY::Command1_Click() {
    const QFileInfo last(pictureFile_);
    // Before the first choice the dialog opens in the user's pictures folder.
    const QString folder = pictureFile_.isEmpty() ? QString() : last.absolutePath();
    const QString chosen =
        FileDialogs::getOpenFileName(this, QStringLiteral("选择图片"), folder, last.fileName(),
                                     QStringLiteral("Access (*.jpg)"));
    if (!chosen.isEmpty()) pictureFile_ = chosen;
    if (pictureFile_.isEmpty()) {
        ImagePICT->clear();
        return;
    }
    QPixmap picture;
    // A file that is no picture leaves the preview as it was.
    if (picture.load(pictureFile_))
        ImagePICT->setPixmap(
            picture.scaled(ImagePICT->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void FrmRegister_QY::Command3_Click() {
    if (!CheckConnection()) return;
    Tag::set(TxtField0[7], QStringLiteral("1"));
    TxtField0[7]->setText(QStringLiteral("中国"));
}

void FrmRegister_QY::Command4_Click() {
    PickerCall::pickInto(QStringLiteral("frmGetSHEN"), TxtField0[8], PickerCall::Accepts::BothBoxes,
                         &pickers_);
}

void FrmRegister_QY::Command5_Click() {
    // The areas of the province in the province box: the member's as read,
    // or the one picked since.
    const qint64 province = MemberGateway::pickedId(Tag::of(TxtField0[8]));
    PickerCall::fill(TxtField0[9],
                     PickerCall::pickArea(province, PickerCall::Accepts::BothBoxes, &pickers_));
}

void FrmRegister_QY::Command2_Click() {
    PickerCall::pickInto(QStringLiteral("frmGetHAYE"), TxtField0[10],
                         PickerCall::Accepts::BothBoxes, &pickers_);
}
