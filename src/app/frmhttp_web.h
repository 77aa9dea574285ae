#pragma once
#include "formbase.h"

class QLineEdit;
class PageView;

// The web page viewer: an address box and the page.
class frmHTTP_WEB : public FormBase {
    Q_OBJECT
public:
    frmHTTP_WEB();
    QLineEdit *txtInput;
    PageView *WebBrowser1;
    Q_INVOKABLE void Navigate(const QString &address);
};
