#include "app/frmsplash.h"

#include "base/apppaths.h"
#include "base/session.h"
#include "platform/ontopwindows.h"

#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

namespace {
// Places a child label at an absolute geometry with the given point size, 10 when none is given.
QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, QRect geometry,
                  int pointSize = 10) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(geometry);
    QFont f = l->font();
    f.setPointSize(pointSize);
    l->setFont(f);
    return l;
}
} // namespace

frmSplash::frmSplash() {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(480, 300);
    Label1 = makeLabel(this, "Label1", QStringLiteral("凯瑞达"), QRect(30, 24, 300, 48), 26);
    lblProductName = makeLabel(this, "lblProductName", QString(), QRect(30, 90, 420, 32), 18);
    lblVersion = makeLabel(this, "lblVersion", QString(), QRect(30, 130, 300, 24));
    lblPlatform = makeLabel(this, "lblPlatform", QStringLiteral("windows 9X/windows NT"),
                            QRect(30, 156, 300, 24));
    LabelZhce = makeLabel(this, "LabelZhce", QString(), QRect(330, 130, 130, 24), 12);
    lblCompany =
        makeLabel(this, "lblCompany", QStringLiteral("版权所有 (C) 凯瑞达电子商务。保留所有权利。"),
                  QRect(30, 220, 420, 22), 9);
    lblWarning = makeLabel(this, "lblWarning",
                           QStringLiteral("警告：本程序受著作权法保护，未经许可不得复制或传播。"),
                           QRect(30, 246, 420, 22), 9);
    // Only labels that exist at this point are filtered; a label added later would let its presses
    // reach the window and close it.
    for (QLabel *l : findChildren<QLabel *>())
        l->installEventFilter(this);
    // It stays on top, but never over a modal window.
    OnTopWindows::add(this);
}

void frmSplash::Form_Load() {
    // The level text appears only when the firm id is 1 or more; a MemberLevel other than 0, 1 or
    // 2 leaves LabelZhce empty.
    if (session().OwnFirmId >= 1) {
        switch (session().MemberLevel) {
        case 0:
            LabelZhce->setText(QStringLiteral("免费用户"));
            break;
        case 1:
            LabelZhce->setText(QStringLiteral("正式用户"));
            break;
        case 2:
            LabelZhce->setText(QStringLiteral("VIP用户"));
            break;
        default:
            break;
        }
    }
    lblVersion->setText(QStringLiteral("版本 ") + AppInfo::versionText());
    lblProductName->setText(AppInfo::title());
    showModeless();
}

void frmSplash::mousePressEvent(QMouseEvent *) {
    unloadMe();
}

bool frmSplash::eventFilter(QObject *watched, QEvent *event) {
    // A press on a label is the label's own: it does not close the window.
    if (event->type() == QEvent::MouseButtonPress) return true;
    return FormBase::eventFilter(watched, event);
}

void frmSplash::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // The gradient runs diagonally from the top-left corner to the bottom-right corner at the
    // current size.
    QLinearGradient g(0, 0, width(), height());
    g.setColorAt(0, QColor(225, 236, 250));
    g.setColorAt(1, QColor(150, 185, 225));
    p.fillRect(rect(), g);
    p.setPen(QPen(QColor(40, 90, 150), 2));
    // The rectangle is shrunk by 1 and 2 pixels so the 2-pixel pen draws the border fully inside
    // the widget.
    p.drawRect(rect().adjusted(1, 1, -2, -2));
}
