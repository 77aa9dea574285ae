#include "frmhttp_web.h"

#include "pageview.h"

#include <QLineEdit>
#include <QVBoxLayout>

frmHTTP_WEB::frmHTTP_WEB() {
    setWindowTitle(QStringLiteral("浏览"));
    auto *layout = new QVBoxLayout(this);
    txtInput = new QLineEdit(this);
    txtInput->setObjectName(QStringLiteral("txtInput"));
    WebBrowser1 = new PageView(this);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    layout->addWidget(txtInput);
    layout->addWidget(WebBrowser1, 1);
    connect(txtInput, &QLineEdit::returnPressed, this, [this] { Navigate(txtInput->text()); });
    resize(800, 600);
}

void frmHTTP_WEB::Navigate(const QString &address) {
    WebBrowser1->Navigate(address);
}
