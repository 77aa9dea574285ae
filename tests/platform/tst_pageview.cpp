// The page view against a local HTTP server: which addresses it loads, the
// character set of pages, pictures, failures, redirects and links.
#include "base/gbk.h"
#include "httptestserver.h"
#include "platform/pageview.h"
#include "testenv.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

namespace {
// Builds a solid-colour RGB32 image and returns it as PNG file bytes; the picture tests know which
// image reached the document by its decoded size, 40 by 120.
QByteArray png(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Saving through the buffer writes into bytes, so the returned array holds a whole PNG file.
    image.save(&buffer, "PNG");
    return bytes;
}

// Builds the raw response by hand: a status line with reason X, the given type, Connection: close
// and a Content-Length. Status defaults to 200; unknown paths pass 404, so a failure still carries
// a body.
HttpTestResponse typed(const QByteArray &type, const QByteArray &body, int status = 200) {
    HttpTestResponse r;
    // The body is already encoded, so its size counts bytes, not characters: "<p>slow</p>" gives
    // Content-Length 11.
    r.raw = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + type +
            "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) +
            "\r\n\r\n" + body;
    return r;
}

// The pages of the test site.
HttpTestResponse site(const HttpTestRequest &request) {
    // Maps each request path to a fixed response; any other path falls through to a 404 with a
    // short page.
    const QByteArray path = request.path();
    // No charset is declared here, so the view must fall back to GBK to read the text.
    if (path == "/gbk.html")
        return typed("text/html", Gbk::encode(QStringLiteral("<p>凯瑞达 GBK</p>")));
    if (path == "/gb2312.html")
        return typed("text/html; charset=gb2312", Gbk::encode(QStringLiteral("<p>会员主页</p>")));
    if (path == "/utf8.html")
        return typed("text/html; charset=utf-8", QStringLiteral("<p>商品 UTF-8</p>").toUtf8());
    // Declared as plain text/html yet encoded as UTF-8; the test expects the real text, so the
    // view must not read these bytes as GBK.
    if (path == "/undeclared-utf8.html")
        return typed("text/html", QStringLiteral("<p>会员商品 UTF-8</p>").toUtf8());
    if (path == "/meta.html")
        return typed("text/html", QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" "
                                                 "content=\"text/html; charset=utf-8\"></head>"
                                                 "<body><p>品牌 meta</p></body></html>")
                                      .toUtf8());
    // red.png is named twice by the same relative src and missing.png by an absolute path, so a
    // test can count fetches per address and see that a failed picture spoils nothing else.
    if (path == "/pictures.html")
        return typed("text/html", "<p>pictures</p><img src=\"img/red.png\"><img "
                                  "src=\"/img/missing.png\"><img src=\"img/red.png\">");
    if (path == "/img/red.png") return typed("image/png", png(40, 120, Qt::red));
    // A 302 with no body that sends the view on to /gbk.html, which is what LocationURL must then
    // report.
    if (path == "/redirect") {
        HttpTestResponse r;
        r.status = 302;
        r.headers = {{"Location", "/gbk.html"}};
        return r;
    }
    // The 1500 ms delay keeps this load pending long enough for a second navigation to start while
    // the view is still busy.
    if (path == "/slow.html") {
        HttpTestResponse r = typed("text/html", "<p>slow</p>");
        r.delayMs = 1500;
        return r;
    }
    // One link is relative to the page and one names only a fragment in it, so the two ways of
    // following a link can be told apart by the requests they make.
    if (path == "/links.html")
        return typed("text/html", "<p><a href=\"gbk.html\">next</a> <a href=\"#end\">end</a></p>"
                                  "<p><a name=\"end\">the end</a></p>");
    return typed("text/html", "<p>no such page</p>", 404);
}

// Lists the paths of every request the server has recorded, in the order they arrived; tests count
// entries to see how often an address was fetched.
QStringList paths(const HttpTestServer &server) {
    QStringList out;
    for (const HttpTestRequest &r : server.requests())
        out << QString::fromLatin1(r.path());
    return out;
}
} // namespace

// All tests share one server; init clears its request log, so each test sees only the requests it
// caused.
class TestPageView : public QObject {
    Q_OBJECT
    HttpTestServer server_{site};

    // Navigates and waits for the end of the navigation.
    bool load(PageView &view, const QString &address) {
        // The spy is attached before Navigate so a completion signalled during the call is still
        // counted; the result is false if the address is refused or no completion comes within 5
        // seconds.
        QSignalSpy done(&view, &PageView::DocumentComplete);
        return view.Navigate(address) && done.wait(5000);
    }

private slots:
    void initTestCase() { TestEnv::init(); }
    void init() { server_.clearRequests(); }

    void characterSets_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("text");
        QTest::newRow("GBK by default") << "gbk.html" << QStringLiteral("凯瑞达 GBK");
        QTest::newRow("gb2312 declared") << "gb2312.html" << QStringLiteral("会员主页");
        QTest::newRow("header names UTF-8") << "utf8.html" << QStringLiteral("商品 UTF-8");
        QTest::newRow("meta names UTF-8") << "meta.html" << QStringLiteral("品牌 meta");
        QTest::newRow("UTF-8 undeclared")
            << "undeclared-utf8.html" << QStringLiteral("会员商品 UTF-8");
    }
    void characterSets() {
        QFETCH(QString, page);
        QFETCH(QString, text);
        PageView view;
        QVERIFY(load(view, server_.baseUrl() + page));
        // Trimmed because only the page's text matters, not the blank lines around its paragraph.
        QCOMPARE(view.toPlainText().trimmed(), text);
        QCOMPARE(view.LocationURL(), QUrl(server_.baseUrl() + page));
        // Once DocumentComplete has come, the view must no longer report a load in progress.
        QVERIFY(!view.isBusy());
    }

    void addressesThatAreRefused_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("file") << "file:///etc/passwd";
        QTest::newRow("ftp") << "ftp://127.0.0.1/file";
        QTest::newRow("script") << "javascript:alert(1)";
        QTest::newRow("mail") << "mailto:a@example.com";
        QTest::newRow("local path") << "/etc/passwd";
        QTest::newRow("no host") << "http:///gbk.html";
        QTest::newRow("empty") << "";
    }
    void addressesThatAreRefused() {
        QFETCH(QString, address);
        PageView view;
        // A page is loaded first so the test can show that a refused address leaves it in place.
        QVERIFY(load(view, server_.baseUrl() + "gbk.html"));
        server_.clearRequests();
        QSignalSpy done(&view, &PageView::DocumentComplete);
        // A refused address returns false at once, signals no completion and sends no request to
        // the server.
        QVERIFY(!view.Navigate(address));
        QVERIFY(!done.wait(300));
        QVERIFY(server_.requests().isEmpty());
        // The page shown stays.
        QCOMPARE(view.toPlainText().trimmed(), QStringLiteral("凯瑞达 GBK"));
        QCOMPARE(view.LocationURL(), QUrl(server_.baseUrl() + "gbk.html"));
    }

    void addressWithoutSchemeIsHttp() {
        PageView view;
        // Typed without a scheme; the view must treat it as http and report the full address.
        const QString typed = QStringLiteral("127.0.0.1:%1/gbk.html").arg(server_.port());
        QVERIFY(load(view, typed));
        QCOMPARE(view.LocationURL(), QUrl("http://" + typed));
        QCOMPARE(view.toPlainText().trimmed(), QStringLiteral("凯瑞达 GBK"));
    }

    void aboutBlank() {
        PageView view;
        QVERIFY(load(view, server_.baseUrl() + "gbk.html"));
        server_.clearRequests();
        // The scheme is matched without regard to case, and a blank page is made locally with no
        // request.
        QVERIFY(load(view, "ABOUT:blank"));
        QCOMPARE(view.LocationURL(), QUrl("about:blank"));
        QVERIFY(view.toPlainText().isEmpty());
        QVERIFY(server_.requests().isEmpty());
    }

    // A failed load shows an empty page and still reports its end.
    void failuresShowAnEmptyPage_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("HTTP 404 with a body") << server_.baseUrl() + "nothing.html";
        // Relies on nothing listening at loopback port 9, so the connection itself fails.
        QTest::newRow("nobody listening") << "http://127.0.0.1:9/x.html";
    }
    void failuresShowAnEmptyPage() {
        QFETCH(QString, address);
        PageView view;
        // Loading a real page first shows that a failure clears it rather than leaving the old
        // text.
        QVERIFY(load(view, server_.baseUrl() + "gbk.html"));
        QVERIFY(load(view, address));
        QVERIFY(view.toPlainText().isEmpty());
        // The location is the address that failed, not the page shown before it.
        QCOMPARE(view.LocationURL(), QUrl(address));
    }

    // Asked to, the view says in the page why it could not be loaded.
    void failuresSayWhy_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("reason");
        QTest::newRow("HTTP 404") << server_.baseUrl() + "nothing.html"
                                  << QStringLiteral("网站回答错误 404");
        QTest::newRow("nobody listening")
            << "http://127.0.0.1:9/x.html" << QStringLiteral("无法连接到该网站");
    }
    void failuresSayWhy() {
        QFETCH(QString, address);
        QFETCH(QString, reason);
        PageView view;
        // With this set, a failed load writes its reason into the page instead of leaving it
        // empty.
        view.setShowsFailures(true);
        QVERIFY(load(view, server_.baseUrl() + "gbk.html"));
        QVERIFY(load(view, address));
        const QString text = view.toPlainText();
        QVERIFY2(text.startsWith(QStringLiteral("无法打开网页")), qPrintable(text));
        QVERIFY2(text.contains(reason), qPrintable(text));
        // The failure text replaces the earlier page entirely.
        QVERIFY(!text.contains(QStringLiteral("凯瑞达")));
        QCOMPARE(view.LocationURL(), QUrl(address));
    }

    void redirectReportsWhereItLed() {
        PageView view;
        QVERIFY(load(view, server_.baseUrl() + "redirect"));
        QCOMPARE(view.LocationURL(), QUrl(server_.baseUrl() + "gbk.html"));
        QCOMPARE(view.toPlainText().trimmed(), QStringLiteral("凯瑞达 GBK"));
    }

    // Pictures arrive after the page; each address is fetched once, and a
    // missing one leaves the rest of the page as it is.
    void picturesOfAPage() {
        PageView view;
        // Given a size and shown so the document lays out, which the height check below depends
        // on.
        view.resize(400, 400);
        view.show();
        QVERIFY(load(view, server_.baseUrl() + "pictures.html"));
        // Polled because pictures are fetched after DocumentComplete has already been signalled.
        QTRY_VERIFY(paths(server_).contains("/img/missing.png"));
        // The resource is looked up under the src exactly as the page wrote it.
        QTRY_COMPARE(view.document()
                         ->resource(QTextDocument::ImageResource, QUrl("img/red.png"))
                         .value<QImage>()
                         .size(),
                     QSize(40, 120));
        // Two img tags share this address, yet it is requested only once.
        QCOMPARE(paths(server_).count("/img/red.png"), 1);
        // The layout took the picture's height.
        QTRY_VERIFY(view.document()->size().height() > 120);
    }

    void addressThatIsAPicture() {
        PageView view;
        // An address serving an image is shown as a picture stored under the pageview:picture
        // resource name.
        QVERIFY(load(view, server_.baseUrl() + "img/red.png"));
        const QVariant shown =
            view.document()->resource(QTextDocument::ImageResource, QUrl("pageview:picture"));
        QCOMPARE(shown.value<QImage>().size(), QSize(40, 120));
        // Only the picture's own request was made.
        QCOMPARE(paths(server_), QStringList{"/img/red.png"});
    }

    // A picture named by a local path or a file address is never read from
    // the disk: the page stays as high as its text.
    void localPicturesAreNotRead() {
        QTemporaryDir dir;
        const QString local = dir.filePath("big.png");
        // At 600 pixels high, this picture would push the document well past 100 if it were ever
        // read from disk.
        QImage big(300, 600, QImage::Format_RGB32);
        big.fill(Qt::blue);
        QVERIFY(big.save(local));
        PageView view;
        view.resize(400, 400);
        view.show();
        QVERIFY(load(view, server_.baseUrl() + "gbk.html"));
        // setHtml bypasses Navigate, so its pictures go only through the view's resource loading.
        view.setHtml(QStringLiteral("<p>x</p><img src=\"%1\"><img src=\"file://%1\">").arg(local));
        // A fixed wait, since a picture that is never read produces no signal to wait for.
        QTest::qWait(200);
        QVERIFY(view.document()->size().height() < 100);
        // The bare local path resolves against the page's http address and reaches the server as a
        // path, while the file address makes no request at all.
        QCOMPARE(paths(server_), (QStringList{"/gbk.html", local}));
    }

    void newerNavigationDropsTheOlder() {
        PageView view;
        // Attached before both navigations so a late completion for the slow page would also be
        // caught.
        QSignalSpy done(&view, &PageView::DocumentComplete);
        QVERIFY(view.Navigate(server_.baseUrl() + "slow.html"));
        // The slow page's delay keeps the view busy right after Navigate returns.
        QVERIFY(view.isBusy());
        QVERIFY(view.Navigate(server_.baseUrl() + "gbk.html"));
        QVERIFY(done.wait(5000));
        // Two seconds outlasts the slow page's 1500 ms delay, so a dropped load that still
        // finished would show up here.
        QVERIFY(!done.wait(2000)); // nothing more for the slow page
        QCOMPARE(done.size(), 1);
        // The completion's first argument is the address that finished loading.
        QCOMPARE(done.at(0).at(0).toUrl(), QUrl(server_.baseUrl() + "gbk.html"));
        QCOMPARE(view.toPlainText().trimmed(), QStringLiteral("凯瑞达 GBK"));
    }

    void linksNavigate() {
        PageView view;
        QVERIFY(load(view, server_.baseUrl() + "links.html"));
        server_.clearRequests();
        // A link to a place in the page only scrolls.
        emit view.anchorClicked(QUrl("#end"));
        // A fragment link signals no completion, so a short wait gives any stray request time to
        // arrive.
        QTest::qWait(100);
        QVERIFY(server_.requests().isEmpty());
        QCOMPARE(view.LocationURL(), QUrl(server_.baseUrl() + "links.html"));
        // A relative link loads the page it names.
        QSignalSpy done(&view, &PageView::DocumentComplete);
        emit view.anchorClicked(QUrl("gbk.html"));
        QVERIFY(done.wait(5000));
        QCOMPARE(view.LocationURL(), QUrl(server_.baseUrl() + "gbk.html"));
        // A link to a local file is not followed.
        emit view.anchorClicked(QUrl("file:///etc/passwd"));
        // A file link starts no load, so no completion comes and the location stays as it was.
        QVERIFY(!done.wait(300));
        QCOMPARE(view.LocationURL(), QUrl(server_.baseUrl() + "gbk.html"));
    }
};

// QTEST_MAIN rather than the GUI-less form, because the view is a widget that some tests show on
// screen.
QTEST_MAIN(TestPageView)
#include "tst_pageview.moc"
