#pragma once
#include "platform/formbase.h"

class QLineEdit;
class QStatusBar;
class QToolBar;
class PageView;

// The page viewer "查看企业网页": an address box over a toolbar strip and the
// page below it. The main window loads it and opens an address with
// showAddress(); the viewer never builds a portal address itself.
class frmHTTP_WEB : public FormBase {
    Q_OBJECT
public:
    frmHTTP_WEB();

    QToolBar *Toolbar1;
    QLineEdit *txtInput;
    PageView *WebBrowser1;
    QStatusBar *StatusBar1;

    // The browser's Navigate.
    void Navigate(const QString &address);
    // Writes address into the box, navigates the page to it and shows the window.
    void showAddress(const QString &address);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void Form_Resize();
    void txtInput_GotFocus();
    void txtInput_Validate();
    void WebBrowser1_NavigateComplete2(const QUrl &url);
    void selectAddress();
};
