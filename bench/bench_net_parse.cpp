// Reading portal answers: the parse must take time in proportion to the
// answer's length, so bytes per second stay the same from 1,000 to 100,000
// rows. Then a fetch plus parse of a 10,000-row answer against a plain GET
// of the same address: from the portal emulator (its pages are built from
// its store for every request), and from a bare local HTTP server (a
// QTcpServer on its own thread answering canned bytes).
#include "emulatorfixture.h"
#include "gbk.h"
#include "gethtml.h"
#include "globals.h"
#include "httptestserver.h"
#include "portalrequests.h"
#include "transfercontrol.h"

#include <QCoreApplication>
#include <QString>

#include <benchmark/benchmark.h>

namespace {
QString answer(int rows) {
    QString text = QStringLiteral("<html><body>start_pos<table border=1>\r\n");
    for (int r = 0; r < rows; ++r) {
        text += QStringLiteral("<tr>");
        text += QStringLiteral("<td>%1</td>").arg(r);
        text += QStringLiteral("<td>商品名称 %1</td>").arg(r);
        text += QStringLiteral("<td><b>True</b></td>");
        text += QStringLiteral("<td align=right>12.50</td>");
        text += QStringLiteral("<td>a&lt;b&nbsp;c</td>");
        text += QStringLiteral("<td>line<br>two</td>");
        text += QStringLiteral("<td>  %1  </td>").arg(r * 7);
        text += QStringLiteral("<td></td>");
        text += QStringLiteral("</tr>\r\n");
    }
    text += QStringLiteral("</table></body></html>");
    return text;
}

qsizetype readAll(GetHtml &html, const QString &page) {
    html.setAnswer(page);
    qsizetype total = 0;
    while (html.GetRow())
        for (int c = 0; c < 8; ++c)
            total += html.GetRowItem().size();
    return total;
}

void BM_ParseAnswer(benchmark::State &state) {
    const QString page = AnswerText::decodeLineBreaks(answer(int(state.range(0))));
    for (auto _ : state) {
        GetHtml html;
        benchmark::DoNotOptimize(readAll(html, page));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page.size() * 2));
    state.counters["rows"] = double(state.range(0));
}
BENCHMARK(BM_ParseAnswer)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

struct LocalServer {
    QByteArray body = Gbk::encode(answer(10000));
    HttpTestServer server{[this](const HttpTestRequest &) {
        HttpTestResponse r;
        r.body = body;
        return r;
    }};
};

LocalServer &localServer() {
    static LocalServer s;
    return s;
}

void BM_PlainGet10k(benchmark::State &state) {
    LocalServer &s = localServer();
    TransferControl::instance().setAccessType(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            TransferControl::instance().get(s.server.baseUrl() + "p").body.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * s.body.size());
}
BENCHMARK(BM_PlainGet10k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FetchAndParse10k(benchmark::State &state) {
    LocalServer &s = localServer();
    TransferControl::instance().setAccessType(1);
    for (auto _ : state) {
        GetHtml html;
        const QString page = html.GetUrl(2, s.server.baseUrl() + "p");
        benchmark::DoNotOptimize(readAll(html, page));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * s.body.size());
}
BENCHMARK(BM_FetchAndParse10k)->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef HAVE_PORTAL_CORE
// 10,000 goods of one firm, read eight fields each.
struct EmulatorWithGoods {
    EmulatorFixture portal{false};
    QString address;
    EmulatorWithGoods() {
        portal.exec(QStringLiteral("BEGIN"));
        for (int i = 0; i < 10000; ++i)
            portal.exec(
                QStringLiteral("INSERT INTO ximu (qiye_id, qiye, lebi, chye, ximu_no, ximu, "
                               "noth, gesh) VALUES (9999, ?, ?, ?, ?, ?, 1, ?)"),
                {QStringLiteral("企业"), QStringLiteral("类别"), QStringLiteral("厂家"),
                 QString::number(i), QStringLiteral("商品名称 %1").arg(i), i});
        portal.exec(QStringLiteral("COMMIT"));
        Config::WebRoot = portal.webRoot();
        address =
            PortalRequest::fieldQuery(PortalRequest::Folder::Product, "XIMU",
                                      "id,ximu,ximu_no,qiye,lebi,chye,noth,gesh,", "qiye_id=9999");
    }
};

EmulatorWithGoods &emulator() {
    static EmulatorWithGoods e;
    return e;
}

void BM_EmulatorPlainGet10k(benchmark::State &state) {
    EmulatorWithGoods &e = emulator();
    TransferControl::instance().setAccessType(1);
    qsizetype bytes = 0;
    for (auto _ : state) {
        bytes = TransferControl::instance().get(e.address).body.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
BENCHMARK(BM_EmulatorPlainGet10k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EmulatorFetchAndParse10k(benchmark::State &state) {
    EmulatorWithGoods &e = emulator();
    TransferControl::instance().setAccessType(1);
    qsizetype cells = 0;
    for (auto _ : state) {
        GetHtml html;
        cells = 0;
        if (html.fetchTable(2, e.address))
            while (html.GetRow())
                for (int c = 0; c < 8; ++c, ++cells)
                    html.GetRowItem();
        benchmark::DoNotOptimize(cells);
    }
    state.counters["rows"] = double(cells / 8);
}
BENCHMARK(BM_EmulatorFetchAndParse10k)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
