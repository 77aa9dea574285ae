#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

// What a page gives back: status, content type and bytes (GBK for text),
// any further header lines, and for the request log why a write was
// refused or failed (never sent).
struct PortalResponse {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QList<QByteArray> headers; // "Name: value"
    QString note;

    PortalResponse withNote(const QString &why) const {
        PortalResponse r = *this;
        r.note = why;
        return r;
    }
};

// A data answer written row by row straight into its GBK bytes: the marker
// "start_pos", one table, one row per record, no header row. An answer stops
// growing at MaxBytes: a cell that would pass it is not written, full()
// turns true (the caller stops reading rows) and finish() gives a refusal
// that says so, never a cut table the client would take for all the rows.
class TableAnswer {
public:
    TableAnswer();
    void beginRow() { append(QByteArrayView("<tr>", 4)); }
    void cell(QStringView text);
    void number(qint64 value);
    // A price or amount: up to 15 significant digits, as the answers give them.
    void real(double value);
    // A cell whose text is already in its answer form: ASCII bytes, or
    // UTF-8 to be written as GBK.
    void asciiCell(const QByteArray &text);
    void utf8Cell(const char *utf8, qsizetype size);
    void endRow() { append(QByteArrayView("</tr>\n", 6)); }
    // True once a row did not fit: the rest of the rows would be lost.
    bool full() const { return full_; }
    PortalResponse finish();

    // Far above the largest list a window reads (100,000 goods rows are
    // about 13 MB) and below what the client takes (64 MB).
    static constexpr qsizetype MaxBytes = 32 * 1024 * 1024;

private:
    // True when `bytes` more still fit; marks the answer full otherwise.
    bool room(qsizetype bytes);
    void append(QByteArrayView bytes) {
        if (room(bytes.size())) out_.append(bytes);
    }

    QByteArray out_;
    bool full_ = false;
};

namespace Answer {
// The data answer: the marker "start_pos", one table, one row per record,
// one lower-case cell per field, no header row. Texts go out as stored.
PortalResponse table(const QList<QStringList> &rows);
// True for a data answer (what table(), row() and TableAnswer write).
bool isData(const PortalResponse &answer);
// One row of cells.
PortalResponse row(const QStringList &cells);
// A page without the marker: the client reads it as "no data".
PortalResponse noData(const QString &reason = QString());
PortalResponse badRequest(const QString &reason);
PortalResponse notFound();
PortalResponse methodNotAllowed();
// A refusal for want of a live member session keeps its body and status and
// tells the client that the login has ended.
PortalResponse loginExpired(PortalResponse refusal);
// The refusal of a read whose answer would pass TableAnswer::MaxBytes.
PortalResponse tooLarge();
// A refusal of the HTTP front (413, 431, 503, ...): a short page.
PortalResponse httpError(int status, const QString &reason);
// A plain HTML page shown in a browser (title and body already HTML).
PortalResponse htmlPage(const QString &title, const QString &bodyHtml);
// Text for a shown page: stored texts may hold "<br>"; any other '<' or '>'
// is written as an entity, so a stored text never becomes markup.
QString shownText(const QString &stored);
} // namespace Answer
