// Answers cut while they arrive read exactly as the same bytes cut when read:
// pages split at every awkward place, reads in every order, large pages
// whose cells are cut on several threads, transfers that end early.
#include "base/gbk.h"
#include "net/answerparser.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

namespace {
// How a read walks the answer.
enum class Reader {
    RowsThenCells, // next row, then cols cells, until no row is left
    CellsOnly,     // cells only, never a row, until one is missing
    EveryOtherRow, // two rows moved over, then cols cells
    FirstRowsOnly, // rows then cells, stopping after two rows
};

// Feeds page to cutter in pieces ending at the given positions, as the
// transfer does: the buffer grows (the cutter told first) and the cutter is
// handed all bytes so far after each piece.
QByteArray feed(AnswerCutter &cutter, const QByteArray &page, QList<qsizetype> ends,
                bool ok = true) {
    QByteArray buffer;
    ends.append(page.size());
    std::sort(ends.begin(), ends.end());
    qsizetype at = 0;
    for (qsizetype end : std::as_const(ends)) {
        end = std::clamp<qsizetype>(end, at, page.size());
        if (end == at) continue;
        if (end > buffer.capacity()) {
            cutter.moving();
            buffer.reserve(std::max(end, buffer.capacity() * 3 / 2));
        }
        buffer.append(page.constData() + at, end - at);
        cutter.arrived(buffer);
        at = end;
    }
    cutter.ended(ok, buffer);
    return buffer;
}

// What a read saw, step by step: rows found, cells with their outcome, the
// cursor's failure and what was left.
QStringList transcript(AnswerCursor &cursor, bool found, Reader reader, int cols) {
    QStringList seen{found ? QStringLiteral("table") : QStringLiteral("no table")};
    const auto cells = [&](int count) {
        for (int c = 0; c < count; ++c) {
            bool ok = false;
            const QString cell = cursor.nextCell(&ok);
            seen << (ok ? QStringLiteral("cell ") + cell : QStringLiteral("missing"));
            if (!ok) return false;
        }
        return true;
    };
    int rows = 0;
    switch (reader) {
    case Reader::RowsThenCells:
    case Reader::FirstRowsOnly:
        while (cursor.nextRow()) {
            seen << QStringLiteral("row");
            if (!cells(cols)) break;
            if (reader == Reader::FirstRowsOnly && ++rows == 2) break;
        }
        break;
    case Reader::CellsOnly:
        while (cells(1) && rows++ < 100000) {
        }
        break;
    case Reader::EveryOtherRow:
        while (cursor.nextRow() && cursor.nextRow()) {
            seen << QStringLiteral("row");
            if (!cells(cols)) break;
        }
        break;
    }
    seen << (cursor.failed() ? QStringLiteral("failed") : QStringLiteral("not failed"));
    seen << cursor.remainder();
    return seen;
}

// The same read of page cut as it arrives in pieces and cut when read: once
// with every cell cut ahead before the read starts, once with the read
// starting while the cutting goes on.
void compareReads(const QByteArray &page, const QList<qsizetype> &ends, Reader reader, int cols) {
    AnswerCursor read;
    const bool readFound = read.resetToRawAnswerTable(page);
    const QStringList expected = transcript(read, readFound, reader, cols);
    for (bool settled : {true, false}) {
        AnswerCutter cutter;
        const QByteArray received = feed(cutter, page, ends);
        QCOMPARE(received, page);
        if (settled) cutter.finishCutting();
        AnswerCursor cut;
        const bool cutFound = cut.resetToCutAnswer(received, cutter);
        QCOMPARE(transcript(cut, cutFound, reader, cols), expected);
    }
}

QByteArray gbk(const QString &text) {
    return Gbk::encode(text);
}

// Positions just inside each occurrence of what in page (after its first
// and after its second byte).
QList<qsizetype> inside(const QByteArray &page, const QByteArray &what) {
    QList<qsizetype> ends;
    for (qsizetype at = page.indexOf(what); at >= 0; at = page.indexOf(what, at + 1))
        ends << at + 1 << at + std::min<qsizetype>(2, what.size() - 1);
    return ends;
}

QList<qsizetype> everyByte(const QByteArray &page) {
    QList<qsizetype> ends;
    for (qsizetype i = 1; i < page.size(); ++i)
        ends << i;
    return ends;
}

// A large page of varied rows: plain cells, cells with tags, entities, line
// breaks, GBK text, blanks, long cells, rows with fewer or more cells, rows
// without cells, "<tr" and "<td" inside cells, upper-case closing tags.
QByteArray largePage(quint32 seed, int rows) {
    QRandomGenerator random(seed);
    QByteArray body = "<html><body>head start_pos<table border=1>\r\n";
    for (int r = 0; r < rows; ++r) {
        body += "<tr>";
        const int cells = 2 + random.bounded(3);
        for (int c = 0; c < cells; ++c) {
            switch (random.bounded(12)) {
            case 0:
                body += "<td align=right><b>" + QByteArray::number(r) + "</b> x</td>";
                break;
            case 1:
                body += gbk(QStringLiteral("<td>凯瑞达 %1&lt;&GT;</td>").arg(r));
                break;
            case 2:
                body += "<td>line<br>two<BR>three</TD>";
                break;
            case 3:
                body += "<td>" + QByteArray(300 + random.bounded(3000), 'x') + "</td>";
                break;
            case 4:
                body += "<td>a<tr>b</td>";
                break;
            case 5:
                body += random.bounded(2) ? "<td>a<td>b</td>" : "<td>a<tr>b<td>c</td>";
                break;
            case 6:
                body += "<td>  " + QByteArray::number(r * 7) + "  </td>";
                break;
            case 7:
                body += "</tr><tr>";
                break;
            case 8:
                if (random.bounded(20) == 0)
                    body += "<td>" + QByteArray(70000, 'y') + "</td>";
                else
                    body += "<td></td>";
                break;
            default:
                body += "<td>" + QByteArray::number(random.generate()) + "</td>";
                break;
            }
        }
        body += "</tr>\r\n";
    }
    return body + "</table></body></html>";
}
} // namespace

class TestAnswerCutter : public QObject {
    Q_OBJECT
private slots:
    // Small pages split at every byte and just inside every tag, entity and
    // double-byte character that could be cut apart.
    void smallPages_data() {
        QTest::addColumn<QByteArray>("page");
        const QByteArray head = "<html>x start_pos<table border=1>";
        const QByteArray tail = "</table> after</html>";
        QTest::newRow("plain rows") << head +
                                           "<tr><td>1</td><td>a</td></tr>"
                                           "<tr><td>2</td><td>b</td></tr>" +
                                           tail;
        QTest::newRow("tags, entities, breaks, blanks")
            << head +
                   gbk(QStringLiteral("<tr><td align=right> 凯 </td><td><b>瑞</b>达</TD>"
                                      "<td>&lt;商&Gt;</td><td>品<br>名<BR></td></tr>")) +
                   tail;
        QTest::newRow("cells not bounded by rows")
            << head + "<tr><td>1</td><td>2</td><td>3</td></tr><tr><td>4</td></tr>" + tail;
        QTest::newRow("rows without cells")
            << head + "<tr></tr><tr><td>1</td></tr><tr><tr><td>2</td></tr>" + tail;
        QTest::newRow("tags of rows and cells inside cells")
            << head + "<tr><td>a<tr>b</td><td>c<td>d</td><TD>e</td></tr>" + tail;
        // A row found inside a cell, with another cell's "<td" after it in
        // that cell: the read goes on at that "<td", not at the next cell.
        QTest::newRow("row and cell inside a cell")
            << head + "<tr><td>1</td><td>a<tr>b<td>q</td><td>c</td></tr>" + tail;
        QTest::newRow("cell without its end") << head + "<tr><td>1</td><td>2" + tail;
        QTest::newRow("cell closed at the table's end") << head + "<tr><td>x</td" + tail;
        QTest::newRow("no table end") << head + "<tr><td>1</td></tr>";
        QTest::newRow("table end in any case")
            << head + "<tr><td>1</td></tr></TaBlE>" + "<tr><td>2</td></tr></table>";
        QTest::newRow("no marker") << QByteArray("<table><tr><td>1</td></tr></table>");
        QTest::newRow("marker letter inside a character")
            << QByteArray("\xB5\x73tart_pos<table><tr><td>1</td></tr></table>") + head +
                   "<tr><td>2</td></tr>" + tail;
        QTest::newRow("lead byte before tags")
            << head + "<tr><td>a\xB5</td><td>b\xB5 </td><td>\xB5<br></td></tr>" + tail;
        QTest::newRow("long cell")
            << head + "<tr><td>" + QByteArray(5000, 'z') + "</td></tr>" + tail;
        QTest::newRow("empty page") << QByteArray();
        QByteArray garbage = head;
        for (int i = 0; i < 600; ++i)
            garbage.append(char((i * 151 + 7) % 256));
        QTest::newRow("garbage") << garbage + tail;
    }
    void smallPages() {
        QFETCH(QByteArray, page);
        QList<qsizetype> awkward;
        for (const QByteArray &what :
             {QByteArray("<td"), QByteArray("</td"), QByteArray("</TD"), QByteArray("&lt;"),
              QByteArray("start_pos"), QByteArray("</table>"), QByteArray("<tr"),
              QByteArray("<br>"), gbk(QStringLiteral("凯")), gbk(QStringLiteral("瑞"))})
            awkward << inside(page, what);
        const QList<QList<qsizetype>> splits{{}, everyByte(page), awkward};
        for (const QList<qsizetype> &ends : splits) {
            for (int cols : {1, 2, 3}) {
                compareReads(page, ends, Reader::RowsThenCells, cols);
                compareReads(page, ends, Reader::EveryOtherRow, cols);
            }
            compareReads(page, ends, Reader::CellsOnly, 1);
            compareReads(page, ends, Reader::FirstRowsOnly, 2);
        }
    }

    // Pages large enough to be cut in many stretches on several threads,
    // arriving in pieces of random sizes: cells reaching over a stretch's end
    // and rows that hold no cell fall on the seams.
    void largePages_data() {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("rows");
        QTest::newRow("small pieces") << 1u << 4000;
        QTest::newRow("large pieces") << 2u << 6000;
        QTest::newRow("whole page at once") << 3u << 5000;
    }
    void largePages() {
        QFETCH(quint32, seed);
        QFETCH(int, rows);
        const QByteArray page = largePage(seed, rows);
        QRandomGenerator random(seed);
        QList<qsizetype> ends;
        if (seed != 3) {
            const int most = seed == 1 ? 3000 : 200000;
            for (qsizetype at = 0; at < page.size(); at += 1 + random.bounded(most))
                ends << at;
        }
        for (int cols : {2, 3})
            compareReads(page, ends, Reader::RowsThenCells, cols);
        compareReads(page, ends, Reader::CellsOnly, 1);
        compareReads(page, ends, Reader::EveryOtherRow, 2);
        compareReads(page, ends, Reader::FirstRowsOnly, 2);
    }

    // Cells are cut ahead only in a page's first tens of megabytes: the rows
    // beyond read as well.
    void rowsBeyondTheCutAhead() {
        QByteArray page =
            "start_pos<table><tr><td>" + QByteArray(33 * 1024 * 1024, 'x') + "</td><td>1</td></tr>";
        for (int r = 0; r < 3000; ++r)
            page += "<tr><td>" + QByteArray::number(r) + "</td><td>&lt;" +
                    QByteArray::number(r * 3) + "</td></tr>";
        page += "</table>";
        QList<qsizetype> ends;
        for (qsizetype at = 0; at < page.size(); at += 1024 * 1024)
            ends << at;
        compareReads(page, ends, Reader::RowsThenCells, 2);
    }

    // A transfer that fails after much of a large page came leaves no table
    // and no cells, and the cursor given it reads nothing.
    void failedTransfer_data() {
        QTest::addColumn<qsizetype>("cutAt");
        QTest::newRow("nothing came") << qsizetype(0);
        QTest::newRow("before the table's end") << qsizetype(300000);
        QTest::newRow("after the table's end") << qsizetype(-1);
    }
    void failedTransfer() {
        QFETCH(qsizetype, cutAt);
        const QByteArray page = largePage(4, 4000);
        const QByteArray part = cutAt < 0 ? page : page.left(cutAt);
        QList<qsizetype> ends;
        for (qsizetype at = 0; at < part.size(); at += 7000)
            ends << at;
        AnswerCutter cutter;
        const QByteArray received = feed(cutter, part, ends, false);
        qsizetype start = 0;
        qsizetype end = 0;
        QVERIFY(!cutter.table(received, start, end));
        AnswerCursor cursor;
        QVERIFY(!cursor.resetToCutAnswer(QByteArray(), cutter));
        QVERIFY(!cursor.nextRow());
        QCOMPARE(cursor.remainder(), QString());
    }

    // A cursor reset to another answer forgets the cells cut ahead.
    void resetForgetsCutCells() {
        const QByteArray page = "start_pos<table><tr><td>1</td><td>2</td></tr></table>";
        AnswerCutter cutter;
        feed(cutter, page, {});
        AnswerCursor cursor;
        QVERIFY(cursor.resetToCutAnswer(page, cutter));
        QVERIFY(cursor.resetToRawAnswerTable("start_pos<table><tr><td>9</td></tr></table>"));
        QVERIFY(cursor.nextRow());
        QCOMPARE(cursor.nextCell(), QStringLiteral("9"));
        bool ok = true;
        QCOMPARE(cursor.nextCell(&ok), QString());
        QVERIFY(!ok);
    }
};

QTEST_GUILESS_MAIN(TestAnswerCutter)
#include "tst_answercutter.moc"
