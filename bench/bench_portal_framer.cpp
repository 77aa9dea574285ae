// The emulator's HTTP framer on a request as the client sends it (a read page
// with its query, the usual header lines, a session cookie), next to a bare
// memchr pass over the same head for its line ends.
#include "httpframer.h"

#include <benchmark/benchmark.h>
#include <cstring>

namespace {
const QByteArray Request =
    "GET /_vti_product/_vti_detail_onepage.asp?STABLE=XIMU&STRDATA=id%2Cximu_no%2Cximu%2Cjigex"
    "%2Czhko%2Cqiye%2C&STOTHER=%6E%6F%74%68%3D%74%72%75%65&STPAGE=1&STPAGESIZE=100 HTTP/1.1\r\n"
    "Host: 127.0.0.1:8080\r\n"
    "Connection: Keep-Alive\r\n"
    "Accept-Encoding: gzip, deflate\r\n"
    "Accept-Language: zh-CN,en,*\r\n"
    "User-Agent: Mozilla/5.0\r\n"
    "Cookie: PortalSession=0123456789abcdef0123456789abcdef\r\n"
    "\r\n";

void BM_FrameRequest(benchmark::State &state) {
    HttpLimits limits;
    HttpFramer framer(limits);
    for (auto _ : state) {
        framer.feed(Request);
        if (framer.step() != HttpFramer::Step::Head || framer.step() != HttpFramer::Step::Request)
            state.SkipWithError("not framed");
        benchmark::DoNotOptimize(framer.request().query.size());
        framer.next();
    }
}
BENCHMARK(BM_FrameRequest);

// The least any framer does: find every LF of the head once.
void BM_BareLineScan(benchmark::State &state) {
    for (auto _ : state) {
        const char *p = Request.constData();
        const char *end = p + Request.size();
        int lines = 0;
        while (const void *lf = std::memchr(p, '\n', size_t(end - p))) {
            p = static_cast<const char *>(lf) + 1;
            ++lines;
        }
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_BareLineScan);
} // namespace

BENCHMARK_MAIN();
