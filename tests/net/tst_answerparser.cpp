// Cutting answers into tables, rows and cells.
#include "base/gbk.h"
#include "net/answerparser.h"
#include "net/gethtml.h"

#include <QTest>

using Rows = QList<QStringList>;
Q_DECLARE_METATYPE(Rows)

namespace {
// How the answer reaches the cursor: the page decoded (line breaks
// included) and cut into a copy, the same read inside the page, or the page's
// GBK bytes as fetched, cut where they lie and decoded cell by cell.
enum class Feed { Cut, InPlace, Raw };

bool readCells(GetHtml &html, int cols, Rows &rows) {
    while (html.GetRow()) {
        QStringList cells;
        for (int i = 0; i < cols; ++i) {
            bool ok = false;
            cells << html.GetRowItem(&ok);
            if (!ok) return false;
        }
        rows << cells;
    }
    return true;
}

// The read loop every caller runs: a fetched page cut at the marker, rows of
// cols cells until no row is left or a cell is missing.
bool readPage(const QString &page, int cols, Rows &rows, Feed feed = Feed::Cut) {
    GetHtml html;
    const QString decoded = AnswerText::decodeLineBreaks(page);
    if (feed == Feed::Raw) {
        if (!html.setRawAnswer(Gbk::encode(page))) return false;
    } else if (feed == Feed::InPlace) {
        if (!html.setAnswer(decoded)) return false;
    } else {
        html.setHtmlCursor(GetHtml::ParseResponse(decoded));
        if (html.HtmlCursor().isEmpty()) return false;
    }
    return readCells(html, cols, rows);
}

// Every way in that the page allows: pages that do not survive GBK (a
// character without a GBK form) are read as decoded text only.
QList<Feed> feedsFor(const QString &page) {
    if (Gbk::decode(Gbk::encode(page)) != page) return {Feed::Cut, Feed::InPlace};
    return {Feed::Cut, Feed::InPlace, Feed::Raw};
}

QString table(const QString &body) {
    return QStringLiteral("<html><body>head start_pos<table border=1>") + body +
           QStringLiteral("</table> tail</body></html>");
}
} // namespace

class TestAnswerParser : public QObject {
    Q_OBJECT
private slots:
    void readRows_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("cols");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<Rows>("rows");

        QTest::newRow("two rows")
            << table("<tr><td>1</td><td>a</td></tr><tr><td>2</td><td>b</td></tr>") << 2 << true
            << Rows{{"1", "a"}, {"2", "b"}};
        QTest::newRow("no rows") << table("") << 2 << true << Rows{};
        QTest::newRow("no marker") << "<table><tr><td>1</td></tr></table>" << 1 << false << Rows{};
        QTest::newRow("marker wrong case")
            << "START_POS<table><tr><td>1</td></tr></table>" << 1 << false << Rows{};
        QTest::newRow("no closing table")
            << "start_pos<table><tr><td>1</td></tr>" << 1 << false << Rows{};
        QTest::newRow("closing table any case")
            << "start_pos<table><tr><td>1</td></tr></TABLE>" << 1 << true << Rows{{"1"}};
        QTest::newRow("rows after the table are not read")
            << table("<tr><td>1</td></tr>") + "<table><tr><td>9</td></tr></table>" << 1 << true
            << Rows{{"1"}};
        QTest::newRow("upper-case TD opens no cell")
            << table("<tr><TD>1</TD></tr>") << 1 << false << Rows{};
        QTest::newRow("upper-case closing TD closes a cell")
            << table("<tr><td>1</TD><td>2</Td></tr>") << 2 << true << Rows{{"1", "2"}};
        QTest::newRow("tags and attributes dropped")
            << table("<tr><td align=\"right\"><b>bold</b> <font color=red>x</font></td></tr>") << 1
            << true << Rows{{"bold x"}};
        QTest::newRow("nbsp kept")
            << table("<tr><td>a&nbsp;b</td></tr>") << 1 << true << Rows{{"a&nbsp;b"}};
        QTest::newRow("br becomes a line break") << table("<tr><td>one<br>two<BR>three</td></tr>")
                                                 << 1 << true << Rows{{"one\r\ntwo\r\nthree"}};
        QTest::newRow("br inside tags and at the edges")
            << table("<tr><td><br><b>a<bR></b> <br></td><td><i><br></i></td></tr>") << 2 << true
            << Rows{{"\r\na\r\n \r\n", "\r\n"}};
        QTest::newRow("escaped br stays text")
            << table("<tr><td>a&lt;br&gt;b</td></tr>") << 1 << true << Rows{{"a<br>b"}};
        QTest::newRow("escaped less-than")
            << table("<tr><td>a&lt;b</td></tr>") << 1 << true << Rows{{"a<b"}};
        QTest::newRow("escaped greater-than any case")
            << table("<tr><td>a&GT;b</td><td>&Lt;x</td></tr>") << 2 << true << Rows{{"a>b", "<x"}};
        QTest::newRow("only blanks trimmed") << table("<tr><td>  a b \t </td><td> \r\nc </td></tr>")
                                             << 2 << true << Rows{{"a b \t", "\r\nc"}};
        QTest::newRow("empty cell")
            << table("<tr><td></td><td>x</td></tr>") << 2 << true << Rows{{"", "x"}};
        QTest::newRow("chinese") << table(QStringLiteral("<tr><td>凯瑞达</td></tr>")) << 1 << true
                                 << Rows{{QStringLiteral("凯瑞达")}};
        // Cells are not bounded by rows: the short first row takes the
        // second row's first cell, and the rest of that row is passed over.
        QTest::newRow("short row reads on")
            << table(
                   "<tr><td>1</td></tr><tr><td>2</td><td>b</td></tr><tr><td>3</td><td>c</td></tr>")
            << 2 << true << Rows{{"1", "2"}, {"3", "c"}};
        QTest::newRow("missing closing td after good rows")
            << table("<tr><td>1</td></tr><tr><td>2</tr>") << 1 << false << Rows{{"1"}};
        QTest::newRow("td without close") << table("<tr><td>1") << 1 << false << Rows{};
        QTest::newRow("stray greater-than hides text until the close")
            << table("<tr><td>a>b</td><td>c</td></tr>") << 2 << true << Rows{{"a", "c"}};
        QTest::newRow("replacement characters")
            << table(QString("<tr><td>") + QChar(0xFFFD) + "</td></tr>") << 1 << true
            << Rows{{QString(QChar(0xFFFD))}};
    }
    void readRows() {
        QFETCH(QString, page);
        QFETCH(int, cols);
        QFETCH(bool, ok);
        QFETCH(Rows, rows);
        for (Feed feed : feedsFor(page)) {
            Rows got;
            QCOMPARE(readPage(page, cols, got, feed), ok);
            QCOMPARE(got, rows);
        }
    }

    // No limit on positions: a cell of 100,000 characters and rows beyond it,
    // in ASCII, in Chinese, and with tags, line breaks and entities in it.
    void longCell_data() {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("text");
        const QString ascii(100000, QLatin1Char('x'));
        const QString chinese = QStringLiteral("凯瑞达").repeated(20000);
        QTest::newRow("ascii") << ascii << ascii;
        QTest::newRow("chinese") << chinese << chinese;
        QTest::newRow("tags, br and entities")
            << QStringLiteral("<b>商</b>&lt;品<br>").repeated(5000)
            << QStringLiteral("商<品\r\n").repeated(5000);
    }
    void longCell() {
        QFETCH(QString, cell);
        QFETCH(QString, text);
        const QString page = table("<tr><td>" + cell + "</td></tr><tr><td>z</td></tr>");
        for (Feed feed : {Feed::Cut, Feed::InPlace, Feed::Raw}) {
            Rows got;
            QVERIFY(readPage(page, 1, got, feed));
            QCOMPARE(got, (Rows{{text}, {"z"}}));
        }
    }

    // The end of a long table is found wherever it lies against the page's 16-byte groups,
    // in any case, after many closing cell tags that begin like it.
    void longTableEnd_data() {
        QTest::addColumn<int>("pad");
        QTest::addColumn<QString>("close");
        for (int pad = 0; pad < 18; ++pad)
            QTest::newRow(qPrintable(QStringLiteral("pad %1").arg(pad)))
                << pad << (pad % 2 ? QStringLiteral("</TaBlE>") : QStringLiteral("</table>"));
    }
    void longTableEnd() {
        QFETCH(int, pad);
        QFETCH(QString, close);
        QString body;
        Rows rows;
        for (int r = 0; r < 40; ++r) {
            body += QStringLiteral("<tr><td>%1</td><td>&lt;/tab</td></tr>").arg(r);
            rows << QStringList{QString::number(r), QStringLiteral("</tab")};
        }
        const QString page = QStringLiteral("start_pos<table>") + body + QString(pad, u' ') +
                             close + QStringLiteral("<tr><td>after</td><td>x</td></tr></table>");
        for (Feed feed : {Feed::Cut, Feed::InPlace, Feed::Raw}) {
            Rows got;
            QVERIFY(readPage(page, 2, got, feed));
            QCOMPARE(got, rows);
        }
    }

    // Pages given as bytes: multibyte characters next to tags and entities,
    // a marker letter that is the second byte of a character, invalid bytes.
    void rawBytes_data() {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<int>("cols");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<Rows>("rows");
        const auto gbk = [](const QString &text) { return Gbk::encode(text); };
        const QByteArray head = "start_pos<table>";
        const QByteArray tail = "</table>";

        QTest::newRow("characters touching tags")
            << head +
                   gbk(QStringLiteral("<tr><td>凯</td><td><b>瑞</b>达</td>"
                                      "<td>&lt;商&gt;</td><td>品<br>名</td></tr>")) +
                   tail
            << 4 << true
            << Rows{{QStringLiteral("凯"), QStringLiteral("瑞达"), QStringLiteral("<商>"),
                     QStringLiteral("品\r\n名")}};
        // 0xB5 0x73 is one character; "tart_pos" after it is no marker.
        QTest::newRow("marker letter inside a character")
            << QByteArray("\xB5\x73tart_pos<table><tr><td>1</td></tr></table>") + head +
                   "<tr><td>2</td></tr>" + tail
            << 1 << true << Rows{{"2"}};
        QTest::newRow("only a false marker")
            << QByteArray("\xB5\x73tart_pos<table><tr><td>1</td></tr></table>") << 1 << false
            << Rows{};
        // Which bytes pair up is counted from the last byte below 0x40.
        QTest::newRow("marker after a character")
            << QByteArray("<\xB5\xB5") + head + "<tr><td>1</td></tr>" + tail << 1 << true
            << Rows{{"1"}};
        QTest::newRow("marker letter after a character and a lead byte")
            << QByteArray("<\xB5\xB5\xB5") + head + "<tr><td>1</td></tr>" + tail << 1 << false
            << Rows{};
        // A lead byte before a tag reads as U+FFFD, as it does in the page.
        QTest::newRow("lead byte before the closing tag")
            << head + "<tr><td>a\xB5</td><td>b\xB5 </td></tr>" + tail << 2 << true
            << Rows{{QStringLiteral("a\uFFFD"), QStringLiteral("b\uFFFD")}};
        QTest::newRow("cell closed at the table's end")
            << head + "<tr><td>x</td" + tail << 1 << true << Rows{{"x"}};
        QTest::newRow("cell open at the table's end")
            << head + "<tr><td>x" + tail << 1 << false << Rows{};
        QTest::newRow("br inside a tag is no line break")
            << head + "<tr><td title=\"a<br>b\">t</td></tr>" + tail << 1 << true << Rows{{"t"}};
        QTest::newRow("escaped br stays text")
            << head + "<tr><td>&lt;BR&gt;</td></tr>" + tail << 1 << true << Rows{{"<BR>"}};
    }
    void rawBytes() {
        QFETCH(QByteArray, page);
        QFETCH(int, cols);
        QFETCH(bool, ok);
        QFETCH(Rows, rows);
        GetHtml html;
        Rows got;
        QCOMPARE(html.setRawAnswer(page) && readCells(html, cols, got), ok);
        QCOMPARE(got, rows);
    }

    // The rest of a raw answer reads as the decoded text would.
    void rawRemainder() {
        GetHtml html;
        QVERIFY(html.setRawAnswer(
            Gbk::encode(table(QStringLiteral("<tr><td>凯</td><td>a<br>b</td></tr>")))));
        QVERIFY(html.GetRow());
        QCOMPARE(html.GetRowItem(), QStringLiteral("凯"));
        QCOMPARE(html.HtmlCursor(), QStringLiteral("</td><td>a\r\nb</td></tr></table>"));
    }

    void parseResponseCut() {
        QCOMPARE(GetHtml::ParseResponse("x start_pos<TABLE><tr></TABLE>y</table>"),
                 QStringLiteral("start_pos<TABLE><tr></TABLE>"));
        QCOMPARE(GetHtml::ParseResponse(""), QString());
    }

    void parseResponse2_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("result");
        const QString page = "<table><tr><td>0</td></tr></table>MARK"
                             "<table> <tr><td>1</td></tr></table>"
                             "<TABLE><tr><td>2</td></tr></TABLE>";
        QTest::newRow("marker absent") << page << "NOPE" << 1 << "";
        QTest::newRow("n = 0 starts at the marker")
            << page << "MARK" << 0 << "MARK<table> <tr><td>1</td></tr></table>";
        QTest::newRow("first table after the marker")
            << page << "MARK" << 1 << "<tr><td>1</td></tr></table>";
        QTest::newRow("second table, any case")
            << page << "MARK" << 2 << "tr><td>2</td></tr></TABLE>";
        QTest::newRow("no closing table") << "MARK<table><tr>"
                                          << "MARK" << 1 << "";
        QTest::newRow("empty marker") << page << "" << 1 << "";
    }
    void parseResponse2() {
        QFETCH(QString, text);
        QFETCH(QString, marker);
        QFETCH(int, n);
        QFETCH(QString, result);
        QCOMPARE(GetHtml::ParseResponse2(text, marker, n), result);
    }

    // A page that writes the table tag and the first row tag back to back
    // loses that row: the cut starts 8 characters into "<table><tr>".
    void parseResponse2LosesFirstRow() {
        GetHtml html;
        html.setHtmlCursor(GetHtml::ParseResponse2(
            "M<table><tr><td>1</td></tr><tr><td>2</td></tr></table>", "M", 1));
        const ParsedArray array = html.GetARRAY(1);
        QCOMPARE(array.upperRow(), 1);
        QCOMPARE(array.at(1, 1), QStringLiteral("2"));
    }

    void getArray() {
        GetHtml html;
        html.setHtmlCursor(GetHtml::ParseResponse(
            table("<tr><td>1</td><td>a</td></tr><tr><td>2</td><td>b</td></tr>")));
        const ParsedArray array = html.GetARRAY(2);
        QCOMPARE(array.upperRow(), 2);
        QCOMPARE(array.at(0, 0), QString());
        QCOMPARE(array.at(0, 1), QString());
        QCOMPARE(array.at(1, 0), QString());
        QCOMPARE(array.at(1, 1), QStringLiteral("1"));
        QCOMPARE(array.at(2, 1), QStringLiteral("a"));
        QCOMPARE(array.at(2, 2), QStringLiteral("b"));
        QCOMPARE(array.at(3, 1), QString());
        QVERIFY(html.HtmlCursor().isEmpty());
        QVERIFY(!html.failed());

        GetHtml none;
        none.setHtmlCursor(QString());
        QCOMPARE(none.GetARRAY(3).upperRow(), 0);
    }

    // A row of which no cell is read is passed over by the next GetRow
    // instead of being found again (which would never end).
    void rowWithoutCellReadIsPassed() {
        GetHtml html;
        html.setHtmlCursor(GetHtml::ParseResponse(table("<tr><td>1</td></tr><tr><td>2</td></tr>")));
        QVERIFY(html.GetRow());
        QVERIFY(html.GetRow());
        QCOMPARE(html.GetRowItem(), QStringLiteral("2"));
        QVERIFY(!html.GetRow());
        QVERIFY(html.HtmlCursor().isEmpty());
        QCOMPARE(html.GetARRAY(0).upperRow(), 0);
    }

    void cursorMovesToClosingTag() {
        GetHtml html;
        html.setHtmlCursor("<tr><td>a</td><td>b</td>");
        QVERIFY(html.GetRow());
        QCOMPARE(html.GetRowItem(), QStringLiteral("a"));
        QCOMPARE(html.HtmlCursor(), QStringLiteral("</td><td>b</td>"));
        QCOMPARE(html.GetRowItem(), QStringLiteral("b"));
        bool ok = true;
        QCOMPARE(html.GetRowItem(&ok), QString());
        QVERIFY(!ok);
        QVERIFY(html.failed());
    }

    // Cells read from bytes share larger pieces of memory: every cell keeps
    // its text while later cells and later answers are read on the same
    // thread, a cell changed by its holder changes no other, and each text
    // ends in a zero as every QString's does.
    void cellsOutliveLaterReads() {
        const auto answer = [](int rows, int seed, Rows &expected) {
            QString body;
            for (int r = 0; r < rows; ++r) {
                const QString n = QString::number(r * 31 + seed);
                body += QStringLiteral("<tr><td>%1</td><td> 商品%1 </td><td><b>x</b>&lt;%1"
                                       "<br></td><td>%2</td></tr>")
                            .arg(n, QString(r % 40, QLatin1Char('a')));
                expected << QStringList{n, QStringLiteral("商品") + n,
                                        QStringLiteral("x<") + n + QStringLiteral("\r\n"),
                                        QString(r % 40, QLatin1Char('a'))};
            }
            return Gbk::encode(table(body));
        };
        Rows expected;
        Rows kept;
        QStringList changed;
        {
            // Enough text for many blocks.
            const QByteArray page = answer(20000, 0, expected);
            GetHtml html;
            QVERIFY(html.setRawAnswer(page));
            Rows got;
            QVERIFY(readCells(html, 4, got));
            QCOMPARE(got, expected);
            for (qsizetype r = 0; r < got.size(); r += 97)
                kept << got.at(r);
            changed << got.at(1).at(0) << got.at(1).at(1);
            changed[0].append(QStringLiteral("!"));
            changed[1][0] = QLatin1Char('X');
            QCOMPARE(got.at(1).at(0), QStringLiteral("31"));
            QCOMPARE(got.at(1).at(1), QStringLiteral("商品31"));
        }
        QCOMPARE(changed, (QStringList{QStringLiteral("31!"), QStringLiteral("X品31")}));
        // Later answers, through fresh readers and a copied one, reuse what
        // no cell holds any more and nothing a kept cell holds.
        for (int round = 1; round <= 3; ++round) {
            Rows more;
            GetHtml html;
            QVERIFY(html.setRawAnswer(answer(5000, round, more)));
            GetHtml copy = html;
            Rows got;
            Rows gotByCopy;
            QVERIFY(readCells(html, 4, got));
            QVERIFY(readCells(copy, 4, gotByCopy));
            QCOMPARE(got, more);
            QCOMPARE(gotByCopy, more);
        }
        for (qsizetype i = 0; i < kept.size(); ++i) {
            QCOMPARE(kept.at(i), expected.at(i * 97));
            for (const QString &cell : kept.at(i))
                QCOMPARE(cell.utf16()[cell.size()], ushort(0));
        }
    }

    // A text made from a cell (a key "12 ID", a copy changed by its holder)
    // is a text of its own: it holds little more room than its characters,
    // wherever the cell lay in the memory it shared.
    void textsMadeFromCellsAreSmall() {
        QString body;
        for (int r = 0; r < 20000; ++r)
            body += QStringLiteral("<tr><td>%1</td><td>名称%1</td></tr>").arg(r);
        GetHtml html;
        QVERIFY(html.setRawAnswer(Gbk::encode(table(body))));
        Rows got;
        QVERIFY(readCells(html, 2, got));
        QCOMPARE(got.size(), 20000);
        qsizetype worst = 0;
        for (const QStringList &row : std::as_const(got)) {
            const QString key = row.at(0) + QStringLiteral(" ID");
            QString changed = row.at(1);
            changed.append(QLatin1Char('!'));
            QCOMPARE(changed.left(2), QStringLiteral("名称"));
            worst =
                std::max({worst, key.capacity() - key.size(), changed.capacity() - changed.size()});
        }
        QVERIFY2(worst < 1024, qPrintable(QString::number(worst)));
    }
};

QTEST_GUILESS_MAIN(TestAnswerParser)
#include "tst_answerparser.moc"
