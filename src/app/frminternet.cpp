/*
 * Builds the network settings dialog with five tabs: server, proxy, submission mode, default
 * choices and page size. It moves eight values between the widgets and Settings. LoadSettings
 * reads each stored key into a member string and changes a widget only when that text is usable.
 * SaveSettings takes the widgets back into the same members, writes all eight keys and hands the
 * access type and the proxy list to ConnectionSettings. Confirming checks the page size, saves and
 * then rereads the current settings. Cancelling closes without saving; Form_Unload saves the shown
 * values only when no server is stored yet.
 */
#include "app/frminternet.h"

#include "app/connectionsettings.h"
#include "base/settings.h"
#include "base/settingsstore.h"
#include "platform/dialogkeys.h"
#include "platform/msgbox.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {
// Server shown when none is stored yet; an installation setting.
const QString kDefaultWebServer = QStringLiteral("127.0.0.1:8080");
// Shown at construction, and put back by Form_Unload when the typed page size is not valid.
const QString kDesignPageSize = QStringLiteral("10");
// Marks the start of each entry in the stored proxy text.
const QString kProxyPrefix = QStringLiteral("HTTP=");

// Sets the object name and returns the same widget, so making and naming a widget fit in one
// expression.
template <class W> W *named(W *widget, const char *name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A page size is a whole number of rows that the paged lists can use.
bool validPageSize(const QString &text) {
    bool ok = false;
    // toInt fails on "10.5", "abc" or an empty text; " 25 " gives 25.
    const int rows = text.trimmed().toInt(&ok);
    // The accepted range is 1 to 32767: "0" and "40000" are refused.
    return ok && rows >= 1 && rows <= 32767;
}

// True when the text's leading number does not fit a 16-bit integer; such a
// value is read as if the key were empty.
bool outOfRange(const QString &text) {
    // Optional sign, digits and an optional fraction at the start: "12abc" matches "12", and "abc"
    // has no match, which counts as in range.
    static const QRegularExpression leadingNumber(QStringLiteral("^\\s*[+-]?[0-9]+(\\.[0-9]*)?"));
    const QRegularExpressionMatch match = leadingNumber.match(text);
    if (!match.hasMatch()) return false;
    // Rounded to the nearest whole number before the check: "32767.6" becomes 32768 and is out of
    // range.
    const double value = std::nearbyint(match.captured().trimmed().toDouble());
    return value < -32768.0 || value > 32767.0;
}

// Set from a stored text unless it is empty or out of range.
bool usable(const QString &text) {
    // "" gives false, "5" true, "99999" false, and "abc" true, since it has no leading number to
    // overflow.
    return !text.isEmpty() && !outOfRange(text);
}

// Selects the option of the given index, or none of them.
void selectOption(const QList<QRadioButton *> &options, qsizetype index) {
    for (QRadioButton *option : options) {
        // Exclusive buttons refuse to be cleared one by one.
        option->setAutoExclusive(false);
        option->setChecked(false);
    }
    // An index of -1 from indexOf, for a stored "3" for example, leaves every option clear.
    if (index >= 0 && index < options.size()) options[index]->setChecked(true);
    for (QRadioButton *option : options)
        option->setAutoExclusive(true);
}

// "0", "1" or "2" for the selected option; fallback when none is selected.
QString selectedOption(const QList<QRadioButton *> &options, const QString &fallback) {
    // The position is the stored text: a checked Option3 gives "2".
    for (qsizetype i = 0; i < options.size(); ++i)
        if (options[i]->isChecked()) return QString::number(i);
    // The previous stored value is kept when LoadSettings left every option clear.
    return fallback;
}

// A stored flag ticks its box when its leading number is 1; 0 and any other
// value leave it clear, as an empty key does.
void setFlag(QCheckBox *box, const QString &text) {
    box->setChecked(SettingsStore::numericValue(text) == 1);
}

QString flagText(const QCheckBox *box) {
    return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
}

QWidget *framedCheckBox(QCheckBox *box) {
    // An untitled group box gives each check box its own frame; the frame gets its parent when it
    // is added to the page layout.
    auto *frame = new QGroupBox;
    auto *layout = new QVBoxLayout(frame);
    layout->addWidget(box);
    return frame;
}
} // namespace

FrmINTERNET::FrmINTERNET() {
    // A dialog with only a title and a close button: no minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("网络设置"));
    auto *layout = new QVBoxLayout(this);

    Picture1 = named(new QFrame(this), "Picture1");
    Picture1->setFrameShape(QFrame::StyledPanel);
    auto *banner = new QHBoxLayout(Picture1);
    imgStep = named(new QLabel(Picture1), "imgStep");
    imgStep->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(32, 32));
    banner->addWidget(imgStep);
    banner->addWidget(new QLabel(QStringLiteral("网络设置"), Picture1), 1);
    layout->addWidget(Picture1);

    SSTab1 = named(new QTabWidget(this), "SSTab1");
    layout->addWidget(SSTab1);

    // "服务器设置"
    auto *serverPage = new QWidget;
    auto *serverLayout = new QVBoxLayout(serverPage);
    Frame1 = named(new QGroupBox(QStringLiteral("服务器设置")), "Frame1");
    auto *frame1Layout = new QVBoxLayout(Frame1);
    // The default server stays in the box unless LoadSettings finds a stored one.
    TextWebServer = named(new QLineEdit(kDefaultWebServer), "TextWebServer");
    frame1Layout->addWidget(TextWebServer);
    serverLayout->addWidget(Frame1);
    serverLayout->addStretch();
    SSTab1->addTab(serverPage, QStringLiteral("服务器设置"));

    // "网络代理"
    auto *proxyPage = new QWidget;
    auto *proxyLayout = new QVBoxLayout(proxyPage);
    Frame5 = named(new QGroupBox(QStringLiteral("网络代理")), "Frame5");
    auto *frame5Layout = new QVBoxLayout(Frame5);
    Option1 = named(new QRadioButton(QStringLiteral("默认")), "Option1");
    Option2 = named(new QRadioButton(QStringLiteral("拨号上网")), "Option2");
    Option3 = named(new QRadioButton(QStringLiteral("局域网代理(X.X.X.X:PORT)")), "Option3");
    frame5Layout->addWidget(Option1);
    frame5Layout->addWidget(Option2);
    frame5Layout->addWidget(Option3);
    auto *proxyRow = new QHBoxLayout;
    TextProxy = named(new QLineEdit, "TextProxy");
    Command1 = named(new QPushButton(QStringLiteral("添加")), "Command1");
    Command2 = named(new QPushButton(QStringLiteral("删除")), "Command2");
    proxyRow->addWidget(TextProxy, 1);
    proxyRow->addWidget(Command1);
    proxyRow->addWidget(Command2);
    frame5Layout->addLayout(proxyRow);
    List1 = named(new QListWidget, "List1");
    frame5Layout->addWidget(List1);
    proxyLayout->addWidget(Frame5);
    SSTab1->addTab(proxyPage, QStringLiteral("网络代理"));

    // "协议方式"
    auto *fetchPage = new QWidget;
    auto *fetchLayout = new QVBoxLayout(fetchPage);
    Frame2 = named(new QGroupBox(QStringLiteral("数据/安全提交方式")), "Frame2");
    auto *frame2Layout = new QVBoxLayout(Frame2);
    Option4 = named(new QRadioButton(QStringLiteral("POST方式(慢)")), "Option4");
    Option5 = named(new QRadioButton(QStringLiteral("混合方式(较快)")), "Option5");
    Option6 = named(new QRadioButton(QStringLiteral("GET方式(快)")), "Option6");
    frame2Layout->addWidget(Option4);
    frame2Layout->addWidget(Option5);
    frame2Layout->addWidget(Option6);
    fetchLayout->addWidget(Frame2);
    fetchLayout->addStretch();
    SSTab1->addTab(fetchPage, QStringLiteral("协议方式"));

    // "默认选择"
    auto *choicePage = new QWidget;
    auto *choiceLayout = new QVBoxLayout(choicePage);
    CheckViewPict = named(new QCheckBox(QStringLiteral("在所有窗口中显示图片")), "CheckViewPict");
    CheckAutoDial = named(new QCheckBox(QStringLiteral("自动调用拨号网络")), "CheckAutoDial");
    CheckAutoPeer = named(new QCheckBox(QStringLiteral("启动时启动消息窗口")), "CheckAutoPeer");
    choiceLayout->addWidget(framedCheckBox(CheckViewPict));
    choiceLayout->addWidget(framedCheckBox(CheckAutoDial));
    choiceLayout->addWidget(framedCheckBox(CheckAutoPeer));
    choiceLayout->addStretch();
    SSTab1->addTab(choicePage, QStringLiteral("默认选择"));

    // "系统选择"
    auto *systemPage = new QWidget;
    auto *systemLayout = new QVBoxLayout(systemPage);
    auto *pageRow = new QHBoxLayout;
    Label1 = named(new QLabel(QStringLiteral("分页显示行数：")), "Label1");
    TextPage = named(new QLineEdit(kDesignPageSize), "TextPage");
    pageRow->addWidget(Label1);
    pageRow->addWidget(TextPage, 1);
    systemLayout->addLayout(pageRow);
    systemLayout->addStretch();
    SSTab1->addTab(systemPage, QStringLiteral("系统选择"));

    auto *buttons = new QHBoxLayout;
    Command3 = named(new QPushButton(QStringLiteral("确认"), this), "Command3");
    Command4 = named(new QPushButton(QStringLiteral("取消"), this), "Command4");
    buttons->addStretch();
    buttons->addWidget(Command3);
    buttons->addWidget(Command4);
    layout->addLayout(buttons);

    // The design choices: default access and the mixed submission mode. LoadSettings may replace
    // them.
    Option1->setChecked(true);
    Option5->setChecked(true);

    connect(Command1, &QPushButton::clicked, this, &FrmINTERNET::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &FrmINTERNET::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &FrmINTERNET::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &FrmINTERNET::Command4_Click);
    DialogKeys::bind(this, Command3, Command4);
    // The fixed size is at least 420 px wide; the height comes from the layout.
    setFixedSize(sizeHint().expandedTo(QSize(420, 0)));
}

void FrmINTERNET::Form_Load() {
    LoadSettings();
}

void FrmINTERNET::Form_Unload() {
    // First run left without confirming: the shown values are stored anyway,
    // so the start-up finds a server.
    if (!Settings::stored(Settings::Keys::WebServer).isEmpty()) return;
    // An invalid page size is replaced before saving, so only a valid one is stored here.
    if (!validPageSize(TextPage->text())) TextPage->setText(kDesignPageSize);
    SaveSettings();
}

void FrmINTERNET::readConfigVariables() {
    Settings::readCurrent();
}

void FrmINTERNET::Command1_Click() {
    // The trimmed text becomes a new entry, and the box is emptied for the next one.
    List1->addItem(TextProxy->text().trimmed());
    TextProxy->clear();
}

void FrmINTERNET::Command2_Click() {
    const int row = List1->currentRow();
    // A current row can exist without a selection; only a row that is both current and selected is
    // removed.
    if (row < 0 || !List1->item(row)->isSelected()) return;
    // takeItem hands the item back to the caller, so it is deleted here.
    delete List1->takeItem(row);
}

void FrmINTERNET::Command3_Click() {
    // A page size of 0 would empty every paged list: ask again instead.
    if (!validPageSize(TextPage->text())) {
        MsgBox::show(QStringLiteral("必须是数值,请重新输入"));
        // The tab page is TextPage's parent, since its layout sits on the system page.
        SSTab1->setCurrentWidget(TextPage->parentWidget());
        TextPage->setFocus();
        TextPage->selectAll();
        return;
    }
    SaveSettings();
    // The server takes effect at the next start; the rest at once.
    readConfigVariables();
    unloadMe();
}

void FrmINTERNET::Command4_Click() {
    unloadMe();
}

void FrmINTERNET::LoadSettings() {
    // Every key is kept in a member; SaveSettings falls back on the access type and submission
    // mode read here.
    server_ = Settings::stored(Settings::Keys::WebServer);
    accessType_ = Settings::stored(Settings::Keys::AccessType);
    proxy_ = Settings::stored(Settings::Keys::Proxy);
    fetchMode_ = Settings::stored(Settings::Keys::FetchMode);
    autoDial_ = Settings::stored(Settings::Keys::AutoDial);
    autoPeer_ = Settings::stored(Settings::Keys::AutoPeer);
    pageSize_ = Settings::stored(Settings::Keys::PageSize);
    viewPict_ = Settings::stored(Settings::Keys::ViewPict);

    // Maps a stored text to an option's index: "1" selects Option2, and any other text gives -1.
    const QStringList choices{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")};
    // An empty key leaves the widget at its design value.
    if (!server_.isEmpty()) TextWebServer->setText(server_);
    if (!autoDial_.isEmpty()) setFlag(CheckAutoDial, autoDial_);
    if (!autoPeer_.isEmpty()) setFlag(CheckAutoPeer, autoPeer_);
    if (!viewPict_.isEmpty()) setFlag(CheckViewPict, viewPict_);
    // A usable but unknown value such as "7" clears every option; saving without a choice then
    // writes "7" back.
    if (usable(accessType_))
        selectOption({Option1, Option2, Option3}, choices.indexOf(accessType_));
    if (usable(fetchMode_)) selectOption({Option4, Option5, Option6}, choices.indexOf(fetchMode_));
    if (!proxy_.isEmpty()) ProxyToList(proxy_);
    // usable checks only the 16-bit range, so a stored "0" is shown here and then refused by
    // Command3_Click.
    if (usable(pageSize_)) TextPage->setText(pageSize_);
}

void FrmINTERNET::SaveSettings() {
    server_ = TextWebServer->text();
    autoDial_ = flagText(CheckAutoDial);
    autoPeer_ = flagText(CheckAutoPeer);
    viewPict_ = flagText(CheckViewPict);
    // With no option checked, the value read at load is saved again.
    accessType_ = selectedOption({Option1, Option2, Option3}, accessType_);
    fetchMode_ = selectedOption({Option4, Option5, Option6}, fetchMode_);
    proxy_ = ListToProxy();
    // Stored as typed, spaces included; Command3_Click has already checked that it reads as 1 to
    // 32767.
    pageSize_ = TextPage->text();

    Settings::set(Settings::Keys::WebServer, server_);
    Settings::set(Settings::Keys::AccessType, accessType_);
    Settings::set(Settings::Keys::Proxy, proxy_);
    Settings::set(Settings::Keys::FetchMode, fetchMode_);
    Settings::set(Settings::Keys::AutoDial, autoDial_);
    Settings::set(Settings::Keys::AutoPeer, autoPeer_);
    Settings::set(Settings::Keys::PageSize, pageSize_);
    Settings::set(Settings::Keys::ViewPict, viewPict_);

    // The stored text's number picks the access type: "2" selects the proxy, with the joined list
    // as its text.
    ConnectionSettings::apply(SettingsStore::numericValue(accessType_), proxy_);
}

void FrmINTERNET::ProxyToList(const QString &proxy) {
    // Entries follow each "HTTP="; the blank before the next "HTTP=" separates
    // them.
    qsizetype at = proxy.indexOf(kProxyPrefix);
    while (at >= 0) {
        const qsizetype start = at + kProxyPrefix.size();
        const qsizetype next = proxy.indexOf(kProxyPrefix, start);
        QString entry = next < 0 ? proxy.mid(start) : proxy.mid(start, next - start);
        // Only an entry followed by another loses its trailing blank; the last entry is kept as it
        // is.
        if (next >= 0 && entry.endsWith(u' ')) entry.chop(1);
        List1->addItem(entry);
        at = next;
    }
}

QString FrmINTERNET::ListToProxy() const {
    QStringList entries;
    for (int i = 0; i < List1->count(); ++i)
        entries << kProxyPrefix + List1->item(i)->text();
    return entries.join(u' ');
}
