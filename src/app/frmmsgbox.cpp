/*
 * Builds the program's short-lived message window: a bold first line, two plain lines, a hidden
 * user-name label, the OK button and a fixed disclaimer, stacked top to bottom. Form_Load titles
 * it with the program name and version and starts the timer. The timer's timeout and the button
 * both call unloadMe, so whichever comes first closes the window.
 */
#include "app/frmmsgbox.h"

#include "base/apppaths.h"
#include "platform/dialogkeys.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

frmMsgBox::frmMsgBox() {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *layout = new QVBoxLayout(this);
    auto label = [this, layout](const char *name) {
        auto *l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        layout->addWidget(l);
        return l;
    };
    Label1 = label("Label1");
    QFont f = Label1->font();
    // Two points above the inherited size, for example 9 becomes 11, so the first line reads as a
    // heading.
    f.setPointSize(f.pointSize() + 2);
    f.setBold(true);
    Label1->setFont(f);
    Label2 = label("Label2");
    Label3 = label("Label3");
    LblUserName = label("LblUserName");
    LblUserName->hide();
    cmdOK = new QPushButton(QStringLiteral("确定"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    layout->addWidget(cmdOK, 0, Qt::AlignRight);
    lblDisclaimer = label("lblDisclaimer");
    lblDisclaimer->setText(QStringLiteral("警告：本程序受著作权法保护。"));
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // The timer is not started here, so the two seconds count from Form_Load, not from
    // construction.
    Timer1->setInterval(2000);
    connect(cmdOK, &QPushButton::clicked, this, [this] { unloadMe(); });
    connect(Timer1, &QTimer::timeout, this, [this] { unloadMe(); });
    // Its one button both confirms and closes.
    DialogKeys::bind(this, cmdOK, cmdOK);
    setMinimumWidth(320);
}

void frmMsgBox::Form_Load() {
    setWindowTitle(AppInfo::title() + QStringLiteral("版本 ") + AppInfo::versionText());
    Timer1->start();
}

void frmMsgBox::setLines(const QString &line1, const QString &line2, const QString &line3) {
    Label1->setText(line1);
    Label2->setText(line2);
    Label3->setText(line3);
}

void frmMsgBox::showMessage(const QString &line1, const QString &line2, const QString &line3) {
    MessageWindow::show(line1, line2, line3);
}
