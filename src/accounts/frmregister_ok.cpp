/*
 * Shows the agreement window: a read-only agreement text beside the registration picture, accept
 * and decline radio buttons, and a toolbar. The toolbar's "继续" stays disabled until "接受" is
 * clicked. Both toolbar actions go through Toolbar1_ButtonClick by key: "Load" opens the
 * registration window by name and unloads this one, while "Exit" only unloads it.
 */
#include "accounts/frmregister_ok.h"

#include "accounts/brandpicture.h"
#include "platform/forms.h"
#include "net/ras.h"
#include "platform/twips.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStatusBar>
#include <QToolBar>

namespace {
const char *const Agreement =
    "凯瑞达电子商务系统 最终用户许可协议\n\n"
    "请您在注册之前仔细阅读本协议。选择“接受”并继续注册，即表示您同意本协议的全部条款。\n\n"
    "一、会员应如实填写注册信息，并在信息变化时及时修改。因注册信息不实造成的后果由会员自行承担。\n"
    "\n"
    "二、会员对其用户编号和口令负有保管责任，通过该编号和口令进行的一切操作视为会员本人的行为。\n\n"
    "三、会员在本系统发布的商品、品牌、服务、图片等信息应当真实、合法，不得侵犯他人的合法权益。\n\n"
    "四、本系统提供的网上交易信息仅供参考，交易双方应自行核实对方的资信情况。\n\n"
    "五、本软件受著作权法保护。未经许可，不得复制、修改或以任何方式传播本软件的全部或部分内容。\n\n"
    "六、因网络故障、系统维护等原因造成的服务中断，本系统不承担责任，但将尽力及时恢复服务。\n\n"
    "如您不同意本协议的任何条款，请选择“不接受”并退出注册。";
} // namespace

FrmRegister_OK::FrmRegister_OK() {
    setWindowTitle(QStringLiteral("注册信息"));
    // The fixed size is set first because the toolbar and status bar below take their geometry
    // from width() and height().
    setFixedSize(Twips::toPx(7380), Twips::toPx(5370));

    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    Toolbar1->setGeometry(0, 0, width(), Twips::toPx(390));
    Load = Toolbar1->addAction(QStringLiteral("继续"));
    Load->setObjectName(QStringLiteral("Load"));
    Exit = Toolbar1->addAction(QStringLiteral("退出"));
    Exit->setObjectName(QStringLiteral("Exit"));
    // "继续" waits for "接受", so that the agreement step means something.
    Load->setEnabled(false);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(Twips::rect(180, 525, 2100, 4020));
    // size() is read after setGeometry, so the picture is painted at the label's pixel size.
    Image1->setPixmap(BrandPicture::registration(Image1->size()));

    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(Twips::rect(2535, 495, 4500, 4020));
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setReadOnly(true);
    // Agreement holds UTF-8 bytes, so it is decoded with fromUtf8.
    Text1->setPlainText(QString::fromUtf8(Agreement));

    OptionS_0 = new QRadioButton(QStringLiteral("接受"), this);
    OptionS_0->setObjectName(QStringLiteral("OptionS_0"));
    OptionS_0->setGeometry(Twips::rect(2535, 4590, 1200, 300));
    OptionS_1 = new QRadioButton(QStringLiteral("不接受"), this);
    OptionS_1->setObjectName(QStringLiteral("OptionS_1"));
    OptionS_1->setGeometry(Twips::rect(3900, 4590, 1200, 300));

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setGeometry(0, height() - Twips::toPx(315), width(), Twips::toPx(315));

    // Both buttons share a parent, so Qt keeps them exclusive; each passes its index to
    // OptionS_Click.
    connect(OptionS_0, &QRadioButton::clicked, this, [this] { OptionS_Click(0); });
    connect(OptionS_1, &QRadioButton::clicked, this, [this] { OptionS_Click(1); });
    connect(Load, &QAction::triggered, this,
            [this] { Toolbar1_ButtonClick(QStringLiteral("Load")); });
    connect(Exit, &QAction::triggered, this,
            [this] { Toolbar1_ButtonClick(QStringLiteral("Exit")); });
}

void FrmRegister_OK::OptionS_Click(int index) {
    // Index 0 enables "继续" and index 1 disables it again, so accepting and then declining locks it
    // once more.
    Load->setEnabled(index == 0);
}

void FrmRegister_OK::Toolbar1_ButtonClick(const QString &key) {
    // Both keys need a connection: with none, the click does nothing here.
    if (!CheckConnection()) return;
    if (key == QLatin1String("Load")) {
        // The registration window is shown before this one is unloaded.
        Forms::show(QStringLiteral("FrmRegister_QY"));
        unloadMe();
    } else if (key == QLatin1String("Exit")) {
        unloadMe();
    }
}
