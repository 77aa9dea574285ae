// The page viewer against the portal emulator: the menu items that open it,
// the address box rules, and the location written back.
#include "app/frmhttp_web.h"
#include "app/mdifrmmain.h"
#include "base/config.h"
#include "base/session.h"
#include "emulatorfixture.h"
#include "httptestserver.h"
#include "platform/formbase.h"
#include "platform/forms.h"
#include "platform/pageview.h"
#include "sessionwriter.h"
#include "testenv.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTextDocument>
#include <QToolBar>

#include <memory>

namespace {
QStringList pages(const EmulatorFixture &emu) {
    QStringList out;
    for (const RequestLogEntry &e : emu.requests())
        out << e.page;
    return out;
}
} // namespace

class TestWebViewer : public QObject {
    Q_OBJECT
    std::unique_ptr<EmulatorFixture> emu_;

    // The viewer shown and active, with the page at address loaded.
    frmHTTP_WEB *openViewer(const QString &address) {
        auto *w = qobject_cast<frmHTTP_WEB *>(Forms::load("frmHTTP_WEB"));
        if (!w) return nullptr;
        QSignalSpy done(w->WebBrowser1, &PageView::DocumentComplete);
        w->txtInput->setText(address);
        w->Navigate(address);
        w->showModeless();
        if (!done.wait(5000)) return nullptr;
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w)) return nullptr;
        return w;
    }

    // Types into the address box and moves the focus to the page, as a
    // click into the page does.
    static void typeAndLeave(frmHTTP_WEB *w, const QString &text) {
        w->txtInput->setFocus(Qt::MouseFocusReason);
        w->txtInput->clear();
        QTest::keyClicks(w->txtInput, text);
        w->WebBrowser1->setFocus(Qt::MouseFocusReason);
    }

private slots:
    void initTestCase() {
        TestEnv::init();
        emu_ = std::make_unique<EmulatorFixture>();
        QVERIFY2(emu_->isRunning(), qPrintable(emu_->error()));
    }
    void init() {
        TestEnv::resetState();
        Config::WebRoot = emu_->webRoot();
        emu_->clearRequests();
    }
    void cleanup() { TestEnv::unloadForms(); }

    // "查看效果" opens the member's page with the number as it is, and the
    // box shows the location the page reached.
    void previewFromTheMenu() {
        MDIFrmMAIN main;
        testSession().OwnUserNo = EmulatorFixture::DemoNumber;
        main.menuItem("mnuHTTP_WEB")->trigger();
        auto *w = Forms::get<frmHTTP_WEB>("frmHTTP_WEB");
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("查看企业网页"));
        QTRY_VERIFY(w->WebBrowser1->toPlainText().contains(QStringLiteral("凯瑞达演示书店")));
        const auto previews = emu_->requestsTo("link/preview.asp");
        QCOMPARE(previews.size(), 1);
        QCOMPARE(previews.at(0).value(u"stuserno"), QStringLiteral("10001"));
        QCOMPARE(w->txtInput->text(),
                 QStringLiteral("http://127.0.0.1:%1/link/preview.asp?stuserno=10001")
                     .arg(emu_->port()));
        QCOMPARE(w->txtInput->selectedText(), w->txtInput->text());
        // The member's picture on the page comes in through the network too.
        QTRY_VERIFY(pages(*emu_).contains("_vti_login/_vti_image.asp"));
        QTRY_VERIFY(
            !w->WebBrowser1->document()
                 ->resource(QTextDocument::ImageResource, QUrl("/_vti_login/_vti_image.asp?id=1"))
                 .value<QImage>()
                 .isNull());

        // "在线帮助" reuses the open viewer.
        main.menuItem("mnuHelp_online")->trigger();
        QCOMPARE(Forms::get<frmHTTP_WEB>("frmHTTP_WEB"), w);
        QTRY_VERIFY(w->WebBrowser1->toPlainText().contains(QStringLiteral("入门指南")));
        QCOMPARE(w->txtInput->text(),
                 QStringLiteral("http://127.0.0.1:%1/link/help.asp").arg(emu_->port()));
    }

    // A page that cannot be reached says so in the viewer, not a blank page.
    void unreachablePageSaysSo() {
        frmHTTP_WEB *w = openViewer(QStringLiteral("http://127.0.0.1:9/x.html"));
        QVERIFY(w);
        const QString text = w->WebBrowser1->toPlainText();
        QVERIFY2(text.startsWith(QStringLiteral("无法打开网页")), qPrintable(text));
        QCOMPARE(w->txtInput->text(), QStringLiteral("http://127.0.0.1:9/x.html"));
    }

    // The member number goes into the address as it is, not encoded.
    void previewNumberIsNotEncoded() {
        HttpTestServer server([](const HttpTestRequest &) { return HttpTestResponse{}; });
        Config::WebRoot = QStringLiteral("HTTP://127.0.0.1:%1/").arg(server.port());
        testSession().OwnUserNo = QStringLiteral("10001");
        MDIFrmMAIN main;
        main.menuItem("mnuHTTP_WEB")->trigger();
        QTRY_COMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().at(0).target, QByteArray("/link/preview.asp?stuserno=10001"));
    }

    // Leaving the box: the page goes to the text as typed, and the box shows
    // it with "http://" in front unless it starts with "http://" or "ftp://".
    void leavingTheAddressBox_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("box");     // right after leaving the box
        QTest::addColumn<QString>("request"); // page the emulator is asked for
        const QString host = QStringLiteral("127.0.0.1:%1").arg(emu_->port());
        QTest::newRow("no scheme") << host + "/link/help.asp"
                                   << "http://" + host + "/link/help.asp"
                                   << "link/help.asp";
        QTest::newRow("HTTP in capitals") << "HTTP://" + host + "/link/help.asp"
                                          << "HTTP://" + host + "/link/help.asp"
                                          << "link/help.asp";
        QTest::newRow("FTP in capitals") << "FTP://" + host + "/x"
                                         << "FTP://" + host + "/x" << QString();
        QTest::newRow("emptied box") << QString() << "http://" << QString();
        QTest::newRow("file address") << "file:///etc/passwd"
                                      << "http://file:///etc/passwd" << QString();
    }
    void leavingTheAddressBox() {
        QFETCH(QString, typed);
        QFETCH(QString, box);
        QFETCH(QString, request);
        frmHTTP_WEB *w = openViewer(Config::WebRoot + "link/preview.asp?stuserno=10001");
        QVERIFY(w);
        const QString before = w->WebBrowser1->toPlainText();
        // The page's picture comes after the page: let it in before the log
        // is cleared, so that only what leaving the box asks for is in it.
        QTRY_VERIFY(pages(*emu_).contains("_vti_login/_vti_image.asp"));
        emu_->clearRequests();
        QSignalSpy done(w->WebBrowser1, &PageView::DocumentComplete);
        typeAndLeave(w, typed);
        QCOMPARE(w->txtInput->text(), box);
        if (request.isEmpty()) {
            QVERIFY(!done.wait(300));
            QVERIFY(emu_->requests().isEmpty());
            QCOMPARE(w->WebBrowser1->toPlainText(), before);
            QCOMPARE(w->txtInput->text(), box);
        } else {
            QVERIFY(done.wait(5000));
            QCOMPARE(pages(*emu_), QStringList{request});
            // Then the location reached, selected.
            QCOMPARE(w->txtInput->text(), w->WebBrowser1->LocationURL().toString());
            QCOMPARE(w->txtInput->text(), "http://" + typed.mid(typed.indexOf("127.0.0.1")));
            QCOMPARE(w->txtInput->selectedText(), w->txtInput->text());
        }
    }

    // Another scheme reaches the page as typed; the box shows it with
    // "http://" in front until the page reports where it is.
    void secureAddress() {
        frmHTTP_WEB *w = openViewer(Config::WebRoot + "link/help.asp");
        QVERIFY(w);
        QSignalSpy done(w->WebBrowser1, &PageView::DocumentComplete);
        const QString typed =
            QStringLiteral("https://127.0.0.1:%1/link/help.asp").arg(emu_->port());
        typeAndLeave(w, typed);
        QCOMPARE(w->txtInput->text(), "http://" + typed);
        QVERIFY(done.wait(10000));
        // The emulator speaks no TLS: the page says it could not be opened.
        QVERIFY(w->WebBrowser1->toPlainText().startsWith(QStringLiteral("无法打开网页")));
        QCOMPARE(w->txtInput->text(), typed);
    }

    void focusSelectsTheAddress() {
        frmHTTP_WEB *w = openViewer(Config::WebRoot + "link/help.asp");
        QVERIFY(w);
        w->WebBrowser1->setFocus(Qt::TabFocusReason);
        w->txtInput->deselect();
        w->txtInput->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(w->txtInput->selectedText(), w->txtInput->text());
        QVERIFY(!w->txtInput->text().isEmpty());
    }

    void returnTakesTheAddress() {
        frmHTTP_WEB *w = openViewer(Config::WebRoot + "link/help.asp");
        QVERIFY(w);
        emu_->clearRequests();
        QSignalSpy done(w->WebBrowser1, &PageView::DocumentComplete);
        w->txtInput->setFocus(Qt::MouseFocusReason);
        w->txtInput->setText(Config::WebRoot + "link/preview.asp?stuserno=10001");
        QTest::keyClick(w->txtInput, Qt::Key_Return);
        QVERIFY(done.wait(5000));
        QCOMPARE(pages(*emu_).value(0), QStringLiteral("link/preview.asp"));
        QVERIFY(w->txtInput->hasFocus());
    }

    // A link followed inside the page: the box shows the new location.
    void linkInThePage() {
        frmHTTP_WEB *w = openViewer(Config::WebRoot + "link/help.asp");
        QVERIFY(w);
        QSignalSpy done(w->WebBrowser1, &PageView::DocumentComplete);
        emit w->WebBrowser1->anchorClicked(QUrl("preview.asp?stuserno=10001"));
        QVERIFY(done.wait(5000));
        QCOMPARE(w->txtInput->text(),
                 QStringLiteral("http://127.0.0.1:%1/link/preview.asp?stuserno=10001")
                     .arg(emu_->port()));
    }

    // The address box lies over the toolbar strip; the page fills the rest
    // above the status bar.
    void layout() {
        frmHTTP_WEB *w = openViewer(Config::WebRoot + "link/help.asp");
        QVERIFY(w);
        w->resize(700, 500);
        QCOMPARE(w->txtInput->geometry(), w->Toolbar1->geometry());
        QCOMPARE(w->txtInput->geometry(), QRect(0, 0, 700, w->Toolbar1->height()));
        QCOMPARE(w->WebBrowser1->geometry().top(), w->Toolbar1->height());
        QCOMPARE(w->WebBrowser1->geometry().bottom() + 1, w->StatusBar1->geometry().top());
        QCOMPARE(w->StatusBar1->geometry().bottom() + 1, 500);
        QCOMPARE(w->WebBrowser1->width(), 700);
    }
};

QTEST_MAIN(TestWebViewer)
#include "tst_webviewer.moc"
