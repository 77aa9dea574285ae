// Reading portal answers against a bare QNetworkAccessManager GET of the same
// bytes, at 1,000, 10,000 and 100,000 rows of 8 cells, served from loopback
// by a canned-answer server on its own thread. Printed as ratios of medians
// of paired, interleaved runs:
//
//   fetch + parse: the program's read (GetHtml::fetchTable through the
//     transfer control, then every row's 8 cells as texts, as PortalRead
//     hands them to a window) ÷ the bare GET.
//   rows kept: PortalRead::allRows (wait cursor included), every row's cells
//     kept in a list as the windows' loads do ÷ the bare GET.
//   texts alone: the bare GET plus building each cell's text from offsets
//     known in advance (no searching) ÷ the bare GET: what any reader that
//     returns one text per cell costs at least.
//   GET + one reference a cell: the bare GET plus taking and giving back
//     one reference to a shared text a cell, kept in a row's list: the least
//     a reader handing out one QString a cell costs (an atomic operation).
//   fetch + parse ÷ (GET + texts alone): what cutting the answer adds.
//   cut when read: the transfer control's GET, then the answer cut on the
//     reading thread (as before cells were cut while the answer arrived)
//     ÷ the bare GET.
//   transfer control GET ÷ bare GET: what the worker thread's transfer adds.
//   parse ÷ texts alone, both on bytes in memory, in CPU time: the cutting alone.
#include "bareget.h"
#include "base/gbk.h"
#include "base/session.h"
#include "base/transfercontrol.h"
#include "httptestserver.h"
#include "net/gethtml.h"
#include "net/portalread.h"
#include "pairedtiming.h"
#include "sessionwriter.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QStringList>
#include <QUrl>

#include <cstdio>
#include <map>
#include <vector>

namespace {
constexpr int kCells = 8;

// A canned answer and where each cell's text lies in it.
struct Answer {
    QByteArray bytes;
    std::vector<std::pair<qsizetype, qsizetype>> texts; // offset, length
};

Answer makeAnswer(int rows) {
    Answer a;
    a.bytes = "<html><body>start_pos<table border=1>\r\n";
    a.bytes.reserve(qsizetype(rows) * 160 + 64);
    a.texts.reserve(size_t(rows) * kCells);
    auto cell = [&a](const QByteArray &open, const QString &text) {
        a.bytes += open;
        const QByteArray bytes = Gbk::encode(text);
        a.texts.emplace_back(a.bytes.size(), bytes.size());
        a.bytes += bytes;
        a.bytes += "</td>";
    };
    for (int r = 0; r < rows; ++r) {
        a.bytes += "<tr>";
        cell("<td>", QString::number(r));
        cell("<td>", QStringLiteral("商品名称 %1").arg(r));
        cell("<td>", QStringLiteral("<b>True</b>"));
        cell("<td align=right>", QStringLiteral("12.50"));
        cell("<td>", QStringLiteral("a&lt;b&nbsp;c"));
        cell("<td>", QStringLiteral("line<br>two"));
        cell("<td>", QStringLiteral("  %1  ").arg(r * 7));
        cell("<td>", QString());
        a.bytes += "</tr>\r\n";
    }
    a.bytes += "</table></body></html>";
    return a;
}

qsizetype readCells(GetHtml &html) {
    qsizetype chars = 0;
    QStringList cells;
    while (html.GetRow()) {
        cells.clear();
        for (int i = 0; i < kCells; ++i)
            cells.append(html.GetRowItem());
        chars += cells.constLast().size() + cells.constFirst().size();
    }
    return chars;
}

// The read every portal request runs (PortalRead's loop, without its wait cursor).
qsizetype fetchAndParse(const QString &url) {
    GetHtml html;
    if (!html.fetchTable(2, url)) qFatal("the answer did not arrive");
    return readCells(html);
}

// The same read with the answer cut on this thread once it is in.
qsizetype fetchThenParse(const QString &url) {
    GetHtml html;
    TransferResult result = TransferControl::instance().get(url);
    if (!result.ok || !html.setRawAnswer(result.body)) qFatal("the answer did not arrive");
    return readCells(html);
}

// Every row kept, as a window's load through PortalRead does.
qsizetype keepRows(const QString &url) {
    QList<QStringList> rows;
    if (!PortalRead::allRows(url, kCells, rows)) qFatal("the answer did not arrive");
    return rows.size() + rows.constLast().constFirst().size();
}

qsizetype parseAlone(const QByteArray &page) {
    GetHtml html;
    html.setRawAnswer(page);
    return readCells(html);
}

// The least any reader returning one QString a cell costs once the texts
// exist: one reference to a shared text taken and given back a cell (the
// QString of a cell costs at least the atomic decrement of its release).
qsizetype referencesAlone(const QByteArray &body, const Answer &answer) {
    const QString shared = Gbk::decode(body.left(64));
    qsizetype chars = 0;
    QStringList cells;
    for (size_t i = 0; i < answer.texts.size(); ++i) {
        if (i % kCells == 0) cells.clear();
        cells.append(shared);
        chars += cells.constLast().size();
    }
    return chars;
}

qsizetype textsAlone(const QByteArray &body, const Answer &answer) {
    qsizetype chars = 0;
    QStringList cells;
    for (size_t i = 0; i < answer.texts.size(); ++i) {
        if (i % kCells == 0) cells.clear();
        const auto [at, size] = answer.texts[i];
        cells.append(Gbk::decode(QByteArrayView(body.constData() + at, size)));
        chars += cells.constLast().size();
    }
    return chars;
}
} // namespace

int main(int argc, char **argv) {
    // The wait cursor of a portal read needs a GUI application.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testSession().FetchMode = 2;
    const std::vector<int> sizes = {1000, 10000, 100000};
    std::map<int, Answer> answers;
    for (int rows : sizes)
        answers.emplace(rows, makeAnswer(rows));
    HttpTestServer server([&answers](const HttpTestRequest &request) {
        HttpTestResponse r;
        r.body = answers.at(request.query().toInt()).bytes;
        return r;
    });
    TransferControl::instance().setAccessType(1);
    QNetworkAccessManager nam;
    nam.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));

    std::printf("%-46s %12s  %12s  %12s  %7s\n", "what", "size", "subject", "baseline", "ratio");
    for (int rows : sizes) {
        const Answer &answer = answers.at(rows);
        const QString url = server.baseUrl() + QStringLiteral("answer?%1").arg(rows);
        const QUrl qurl(url);
        qsizetype sink = 0;
        const auto bare = [&] { sink += bareGet(nam, qurl).size(); };
        const PairedResult parse =
            timePaired(Clock::Wall, roundsFor(rows), bare, [&] { sink += fetchAndParse(url); });
        const PairedResult kept =
            timePaired(Clock::Wall, roundsFor(rows), bare, [&] { sink += keepRows(url); });
        const PairedResult floor = timePaired(Clock::Wall, roundsFor(rows), bare, [&] {
            const QByteArray body = bareGet(nam, qurl);
            sink += textsAlone(body, answer);
        });
        const PairedResult cut = timePaired(
            Clock::Wall, roundsFor(rows),
            [&] {
                const QByteArray body = bareGet(nam, qurl);
                sink += textsAlone(body, answer);
            },
            [&] { sink += fetchAndParse(url); });
        const PairedResult alone = timePaired(
            Clock::ThreadCpu, roundsFor(rows), [&] { sink += textsAlone(answer.bytes, answer); },
            [&] { sink += parseAlone(answer.bytes); });
        const PairedResult references = timePaired(Clock::Wall, roundsFor(rows), bare, [&] {
            const QByteArray body = bareGet(nam, qurl);
            sink += referencesAlone(body, answer);
        });
        const PairedResult after =
            timePaired(Clock::Wall, roundsFor(rows), bare, [&] { sink += fetchThenParse(url); });
        const PairedResult transfer = timePaired(Clock::Wall, roundsFor(rows), bare, [&] {
            sink += TransferControl::instance().get(url).body.size();
        });
        printRatio("fetch + parse / bare GET", rows, parse, 1.5);
        printRatio("rows kept (PortalRead::allRows) / bare GET", rows, kept, 1.5);
        printRatio("  cut when read (GET, then parse) / bare GET", rows, after, 1.5);
        printRatio("  transfer control GET / bare GET", rows, transfer, 1.5);
        printRatio("  parse / texts alone, both without network", rows, alone, 1.5);
        printRatio("  GET + texts alone / bare GET", rows, floor, 1.5);
        printRatio("  GET + one reference a cell / bare GET", rows, references, 1.5);
        printRatio("  fetch + parse / (GET + texts alone)", rows, cut, 1.5);
        if (sink == 0) std::printf("(nothing read)\n");
    }
    TransferControl::instance().shutdown();
    return 0;
}
