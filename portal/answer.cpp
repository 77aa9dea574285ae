/*
 * Builds the answers the portal pages send: short HTML pages for notes and HTTP refusals, and data
 * answers that TableAnswer writes as one GBK table after a start marker. TableAnswer checks room
 * before each piece it appends. That room comes from MaxBytes, a short bound, or a lease on an
 * AnswerBudget whose atomic counter is shared by every lease of that budget. Once a piece does not
 * fit, the answer stops for good and finish() turns it into a too-large or busy refusal. Otherwise
 * finish() closes the table, gives back leased room the bytes did not fill, and lets the response
 * carry the lease.
 */
#include "answer.h"

#include "gbkcodec.h"

#include <charconv>

namespace {
// A literal, not a QByteArray: answers built by other files' statics must not
// depend on the order in which statics are initialised.
constexpr char HtmlType[] = "text/html; charset=gb2312";

// The title is inserted as given, so it must already be HTML.
QString head(const QString &title) {
    return QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" "
                          "content=\"text/html; charset=gb2312\"><title>") +
           title + QStringLiteral("</title></head><body>\n");
}

PortalResponse html(int status, const QString &text) {
    return PortalResponse{status, QByteArray(HtmlType), PortalGbk::encode(text), {}, {}};
}
} // namespace

// isData recognises data answers by this exact byte sequence.
constexpr char DataMarker[] = "<!-- start_pos -->\n<table border=\"1\">\n";

AnswerBudget::AnswerBudget(qsizetype limit) : state_(std::make_shared<Shared>()) {
    state_->limit = limit;
}

// Gives back every byte this lease took. The shared state outlives the budget, so this also works
// after the budget is gone.
AnswerBudget::Lease::~Lease() {
    state_->held.fetch_sub(bytes_, std::memory_order_relaxed);
}

// When the compare-exchange fails it reloads held, and the limit is checked again against the
// fresh value, so concurrent leases never pass the limit together. For example, with limit 100,
// held 90 and more 20, grow returns false and nothing is taken.
bool AnswerBudget::Lease::grow(qsizetype more) {
    qsizetype held = state_->held.load(std::memory_order_relaxed);
    do {
        if (held + more > state_->limit) return false;
    } while (!state_->held.compare_exchange_weak(held, held + more, std::memory_order_relaxed));
    bytes_ += more;
    return true;
}

// Only gives room back; a larger bytes leaves the lease as it is.
void AnswerBudget::Lease::shrinkTo(qsizetype bytes) {
    if (bytes >= bytes_) return;
    state_->held.fetch_sub(bytes_ - bytes, std::memory_order_relaxed);
    bytes_ = bytes;
}

// With a budget roomTaken_ starts at 0. The head and marker are appended without a check, so the
// first room() call goes to takeRoom, which leases everything written so far plus the request.
TableAnswer::TableAnswer(const Bounds &bounds) : shortAt_(bounds.shortAt) {
    if (bounds.budget) {
        lease_ = bounds.budget->lease();
        roomTaken_ = 0;
    } else if (shortAt_ > 0) {
        roomTaken_ = qMin(shortAt_, MaxBytes);
    }
    PortalGbk::append(out_, head(QString()));
    out_.append(DataMarker);
}

namespace {
constexpr QByteArrayView CellStart("<td>", 4);
constexpr QByteArrayView CellEnd("</td>", 5);
} // namespace

// The short bound is tested before MaxBytes, so a bounded answer stops as Short and is read again
// elsewhere. Growth example: roomTaken_ 100 KB and needed 101 KB give want = max(101 KB, 100 +
// max(64, 50) KB) = 164 KB, so 64 KB is asked for. If that fails, only the 1 KB the row needs is
// asked for.
bool TableAnswer::takeRoom(qsizetype needed) {
    if (stop_ != Stop::None) return false;
    if (shortAt_ > 0 && needed > shortAt_) {
        stop_ = Stop::Short;
        return false;
    }
    if (needed > MaxBytes) {
        stop_ = Stop::TooLarge;
        return false;
    }
    if (!lease_) return true;
    // The room grows by half at a time (at least 64 KB), and the bytes are
    // reserved with it, so that the answer never holds more than its lease.
    constexpr qsizetype Least = 64 * 1024;
    const qsizetype want = qMin(MaxBytes, qMax(needed, roomTaken_ + qMax(Least, roomTaken_ / 2)));
    qsizetype take = want - lease_->bytes();
    if (!lease_->grow(take)) {
        // What this row needs may still fit where the step does not.
        take = needed - lease_->bytes();
        if (!lease_->grow(take)) {
            stop_ = Stop::NoRoom;
            return false;
        }
    }
    // Reserving what the lease holds keeps out_'s growth within the leased bytes.
    roomTaken_ = lease_->bytes();
    out_.reserve(roomTaken_);
    return true;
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

// A stopped answer drops its bytes and its lease first. Short and NoRoom both end as busy; only
// TooLarge differs.
PortalResponse TableAnswer::finish() {
    if (stop_ != Stop::None) {
        out_ = QByteArray();
        lease_.reset();
        if (stop_ == Stop::TooLarge) return Answer::tooLarge();
        // A short answer is never sent: the read is done again elsewhere.
        return Answer::busy();
    }
    // Fits because every room check kept 64 bytes for it.
    out_.append("</table>\n</body></html>\n");
    PortalResponse answer{200, QByteArray(HtmlType), {}, {}, {}};
    if (lease_) {
        // The room taken for growing that the answer did not fill goes back.
        out_.squeeze();
        lease_->shrinkTo(out_.capacity());
        answer.hold = std::move(lease_);
    }
    answer.body = std::move(out_);
    return answer;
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

// The reason is escaped by shownText, and the page lacks the marker, so isData is false.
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

// MaxBytes divided by 1 MB gives the 32 shown in the text.
PortalResponse tooLarge() {
    const QString why = QStringLiteral("answer larger than %1 MB: ask for fewer rows or fields")
                            .arg(TableAnswer::MaxBytes / (1024 * 1024));
    return httpError(500, why).withNote(why);
}

PortalResponse busy() {
    const QString why = QStringLiteral("too many large answers in flight: ask again later");
    PortalResponse answer = httpError(503, why).withNote(why);
    // Asks the client to wait one second before trying again.
    answer.headers << QByteArrayLiteral("Retry-After: 1");
    return answer;
}

PortalResponse httpError(int status, const QString &reason) {
    return html(status, head(QString::number(status)) + QStringLiteral("<p>") + shownText(reason) +
                            QStringLiteral("</p></body></html>\n"));
}

PortalResponse htmlPage(const QString &title, const QString &bodyHtml) {
    return html(200, head(title) + bodyHtml + QStringLiteral("\n</body></html>\n"));
}

// "<br>" is matched in any case and written back in lower case, and i += 3 plus the loop step
// skips all four characters. For example, "a<BR>b<c" becomes "a<br>b&lt;c". '&' passes unchanged.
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
