#include "answer.h"

#include "gbkcodec.h"

#include <charconv>

namespace {
// A literal, not a QByteArray: answers built by other files' statics must not
// depend on the order in which statics are initialised.
constexpr char HtmlType[] = "text/html; charset=gb2312";

QString head(const QString &title) {
    return QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" "
                          "content=\"text/html; charset=gb2312\"><title>") +
           title + QStringLiteral("</title></head><body>\n");
}

PortalResponse html(int status, const QString &text) {
    return PortalResponse{status, QByteArray(HtmlType), PortalGbk::encode(text), {}, {}};
}
} // namespace

constexpr char DataMarker[] = "<!-- start_pos -->\n<table border=\"1\">\n";

TableAnswer::TableAnswer() {
    PortalGbk::append(out_, head(QString()));
    out_.append(DataMarker);
}

namespace {
constexpr QByteArrayView CellStart("<td>", 4);
constexpr QByteArrayView CellEnd("</td>", 5);
} // namespace

bool TableAnswer::room(qsizetype bytes) {
    // What closes the table must still fit behind the last row.
    constexpr qsizetype Closing = 64;
    if (!full_ && out_.size() + bytes + Closing <= MaxBytes) return true;
    full_ = true;
    return false;
}

void TableAnswer::cell(QStringView text) {
    // A UTF-16 unit takes at most two bytes in GBK.
    if (!room(CellStart.size() + 2 * text.size() + CellEnd.size())) return;
    out_.append(CellStart);
    PortalGbk::append(out_, text);
    out_.append(CellEnd);
}

void TableAnswer::number(qint64 value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    if (!room(CellStart.size() + (end - digits) + CellEnd.size())) return;
    out_.append(CellStart);
    out_.append(QByteArrayView(digits, end - digits));
    out_.append(CellEnd);
}

void TableAnswer::real(double value) {
    // What QString::number(value, 'g', 15) writes.
    char digits[40];
    const auto end =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 15).ptr;
    if (!room(CellStart.size() + (end - digits) + CellEnd.size())) return;
    out_.append(CellStart);
    out_.append(QByteArrayView(digits, end - digits));
    out_.append(CellEnd);
}

void TableAnswer::asciiCell(const QByteArray &text) {
    if (!room(CellStart.size() + text.size() + CellEnd.size())) return;
    out_.append(CellStart);
    out_.append(text);
    out_.append(CellEnd);
}

void TableAnswer::utf8Cell(const char *utf8, qsizetype size) {
    // GBK takes no more bytes than UTF-8 for any character.
    if (!room(CellStart.size() + size + CellEnd.size())) return;
    out_.append(CellStart);
    PortalGbk::appendUtf8(out_, utf8, size);
    out_.append(CellEnd);
}

PortalResponse TableAnswer::finish() {
    if (full_) {
        out_ = QByteArray();
        return Answer::tooLarge();
    }
    out_.append("</table>\n</body></html>\n");
    return PortalResponse{200, QByteArray(HtmlType), std::move(out_), {}, {}};
}

namespace Answer {
PortalResponse table(const QList<QStringList> &rows) {
    TableAnswer out;
    for (const QStringList &r : rows) {
        out.beginRow();
        for (const QString &cell : r)
            out.cell(cell);
        out.endRow();
    }
    return out.finish();
}

bool isData(const PortalResponse &answer) {
    // Any text a page words itself has its '<' written as an entity, so only
    // a data answer holds the marker.
    return answer.status == 200 && answer.note.isEmpty() && answer.body.contains(DataMarker);
}

PortalResponse row(const QStringList &cells) {
    return table({cells});
}

PortalResponse noData(const QString &reason) {
    return html(200, head(QString()) + QStringLiteral("<p>") + shownText(reason) +
                         QStringLiteral("</p></body></html>\n"));
}

PortalResponse badRequest(const QString &reason) {
    return html(400, head(QStringLiteral("400")) + QStringLiteral("<p>") + shownText(reason) +
                         QStringLiteral("</p></body></html>\n"));
}

PortalResponse notFound() {
    return html(404, head(QStringLiteral("404")) +
                         QStringLiteral("<p>page not found</p></body></html>\n"));
}

PortalResponse methodNotAllowed() {
    return html(405, head(QStringLiteral("405")) +
                         QStringLiteral("<p>method not allowed</p></body></html>\n"));
}

PortalResponse loginExpired(PortalResponse refusal) {
    refusal.headers << QByteArrayLiteral("X-Portal-Login: expired");
    return refusal;
}

PortalResponse tooLarge() {
    const QString why = QStringLiteral("answer larger than %1 MB: ask for fewer rows or fields")
                            .arg(TableAnswer::MaxBytes / (1024 * 1024));
    return httpError(500, why).withNote(why);
}

PortalResponse httpError(int status, const QString &reason) {
    return html(status, head(QString::number(status)) + QStringLiteral("<p>") + shownText(reason) +
                            QStringLiteral("</p></body></html>\n"));
}

PortalResponse htmlPage(const QString &title, const QString &bodyHtml) {
    return html(200, head(title) + bodyHtml + QStringLiteral("\n</body></html>\n"));
}

QString shownText(const QString &stored) {
    static const QString Br = QStringLiteral("<br>");
    QString out;
    out.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const QChar c = stored[i];
        if (c == u'<' && QStringView(stored).mid(i, 4).compare(Br, Qt::CaseInsensitive) == 0) {
            out += Br;
            i += 3;
        } else if (c == u'<') {
            out += QStringLiteral("&lt;");
        } else if (c == u'>') {
            out += QStringLiteral("&gt;");
        } else {
            out += c;
        }
    }
    return out;
}
} // namespace Answer
