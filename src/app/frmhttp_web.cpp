#include "app/frmhttp_web.h"

#include "platform/pageview.h"
#include "platform/twips.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

frmHTTP_WEB::frmHTTP_WEB() {
    setWindowTitle(QStringLiteral("查看企业网页"));

    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));

    txtInput = new QLineEdit(this);
    txtInput->setObjectName(QStringLiteral("txtInput"));
    txtInput->installEventFilter(this);
    // The strip is as high as the address box needs.
    Toolbar1->setFixedHeight(std::max(txtInput->sizeHint().height(), Twips::toPx(390)));

    WebBrowser1 = new PageView(this);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    // A page that cannot be reached says so in the page.
    WebBrowser1->setShowsFailures(true);
    connect(WebBrowser1, &PageView::DocumentComplete, this,
            &frmHTTP_WEB::WebBrowser1_NavigateComplete2);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));

    resize(Twips::toPx(9540), Twips::toPx(6855));
}

void frmHTTP_WEB::Navigate(const QString &address) {
    WebBrowser1->Navigate(address);
}

void frmHTTP_WEB::showAddress(const QString &address) {
    txtInput->setText(address);
    Navigate(address);
    showModeless();
}

void frmHTTP_WEB::resizeEvent(QResizeEvent *event) {
    FormBase::resizeEvent(event);
    Form_Resize();
}

// The address box lies over the toolbar strip; the page fills the window
// between the strip and the status bar.
void frmHTTP_WEB::Form_Resize() {
    const int strip = Toolbar1->height();
    const int status = StatusBar1->sizeHint().height();
    Toolbar1->setGeometry(0, 0, width(), strip);
    txtInput->setGeometry(0, 0, width(), strip);
    txtInput->raise();
    WebBrowser1->setGeometry(0, strip, width(), std::max(0, height() - strip - status));
    StatusBar1->setGeometry(0, height() - status, width(), status);
}

void frmHTTP_WEB::selectAddress() {
    txtInput->setSelection(0, int(txtInput->text().size()));
}

void frmHTTP_WEB::txtInput_GotFocus() {
    // After the click that brought the focus has placed the cursor.
    QTimer::singleShot(0, txtInput, [this] { selectAddress(); });
}

// Leaving the address box: the page goes to the address as typed, then the
// box shows it with "http://" in front unless it starts with "http://" or
// "ftp://" (an emptied box shows "http://" and nothing is loaded).
void frmHTTP_WEB::txtInput_Validate() {
    const QString typed = txtInput->text();
    if (!typed.isEmpty()) WebBrowser1->Navigate(typed);
    const bool hasPrefix =
        typed.left(7).compare(QLatin1String("http://"), Qt::CaseInsensitive) == 0 ||
        typed.left(6).compare(QLatin1String("ftp://"), Qt::CaseInsensitive) == 0;
    if (!hasPrefix) txtInput->setText(QStringLiteral("http://") + typed);
    selectAddress();
}

void frmHTTP_WEB::WebBrowser1_NavigateComplete2(const QUrl &url) {
    Q_UNUSED(url);
    txtInput->setText(WebBrowser1->LocationURL().toString());
    selectAddress();
}

bool frmHTTP_WEB::eventFilter(QObject *watched, QEvent *event) {
    if (watched == txtInput) {
        switch (event->type()) {
        case QEvent::FocusIn:
            txtInput_GotFocus();
            break;
        case QEvent::FocusOut: {
            // Only a move to another control of this window validates; the
            // window losing the focus as a whole does not.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (isVisible() && reason != Qt::ActiveWindowFocusReason &&
                reason != Qt::PopupFocusReason)
                txtInput_Validate();
            break;
        }
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Return takes the address as leaving the box does.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                txtInput_Validate();
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return FormBase::eventFilter(watched, event);
}
