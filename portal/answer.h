#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

// What a page gives back: status, content type and bytes (GBK for text),
// any further header lines, and for the request log why a write was
// refused or failed (never sent).
struct PortalResponse {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QList<QByteArray> headers; // "Name: value"
    QString note;
    // Room of the answer budget the body takes: kept by whoever holds the
    // body (the connection, until its client has taken every byte) and given
    // back as the last holder lets go. Null for answers outside the budget.
    std::shared_ptr<const void> hold = {};

    PortalResponse withNote(const QString &why) const {
        PortalResponse r = *this;
        r.note = why;
        return r;
    }
};

// The bytes that the answers built on the reader threads may hold all
// together, from their first byte until their client has taken the last.
// An answer takes its room as it grows and gives it back when its last
// holder lets go; one that finds no room is answered as busy. Any thread.
class AnswerBudget {
    struct Shared {
        qsizetype limit = 0;
        std::atomic<qsizetype> held{0};
    };

public:
    explicit AnswerBudget(qsizetype limit);
    qsizetype limit() const { return state_->limit; }
    // Bytes taken and not given back, all answers together.
    qsizetype held() const { return state_->held.load(std::memory_order_relaxed); }

    // The room of one answer: it grows with the answer and is given back
    // when the lease ends (also after the budget itself is gone).
    class Lease {
    public:
        explicit Lease(std::shared_ptr<Shared> state) : state_(std::move(state)) {}
        ~Lease();
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        qsizetype bytes() const { return bytes_; }
        // Takes `more` bytes as well; false (nothing taken) past the limit.
        bool grow(qsizetype more);
        // Gives back what passes `bytes`.
        void shrinkTo(qsizetype bytes);

    private:
        std::shared_ptr<Shared> state_;
        qsizetype bytes_ = 0;
    };
    std::shared_ptr<Lease> lease() const { return std::make_shared<Lease>(state_); }

private:
    std::shared_ptr<Shared> state_;
};

// A data answer written row by row straight into its GBK bytes: the marker
// "start_pos", one table, one row per record, no header row. An answer stops
// growing at MaxBytes: a cell that would pass it is not written, full()
// turns true (the caller stops reading rows) and finish() gives a refusal
// that says so, never a cut table the client would take for all the rows.
// An answer with a budget takes its room from it as it grows and stops the
// same way, as busy, when there is none; one with a short bound stops
// there, and the read is then done again where its answer may grow.
class TableAnswer {
public:
    struct Bounds {
        qsizetype shortAt = 0; // bytes; 0: none
        const AnswerBudget *budget = nullptr;
    };
    TableAnswer() : TableAnswer(Bounds{}) {}
    explicit TableAnswer(const Bounds &bounds);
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
    bool full() const { return stop_ != Stop::None; }
    // True when the answer stopped at its short bound (it is dropped).
    bool stoppedShort() const { return stop_ == Stop::Short; }
    PortalResponse finish();

    // Far above the largest list a window reads (100,000 goods rows are
    // about 13 MB) and below what the client takes (64 MB).
    static constexpr qsizetype MaxBytes = 32 * 1024 * 1024;

private:
    enum class Stop { None, TooLarge, Short, NoRoom };
    // True when `bytes` more still fit; marks the answer full otherwise.
    bool room(qsizetype bytes) {
        // What closes the table must still fit behind the last row.
        constexpr qsizetype Closing = 64;
        return out_.size() + bytes + Closing <= roomTaken_ ||
               takeRoom(out_.size() + bytes + Closing);
    }
    bool takeRoom(qsizetype needed);
    void append(QByteArrayView bytes) {
        if (room(bytes.size())) out_.append(bytes);
    }

    QByteArray out_;
    Stop stop_ = Stop::None;
    qsizetype shortAt_ = 0;
    // Bytes the answer may reach without asking again (MaxBytes or its short
    // bound without a budget; its lease with one).
    qsizetype roomTaken_ = MaxBytes;
    std::shared_ptr<AnswerBudget::Lease> lease_;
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
// The refusal (503) of a read whose answer found no room in the budget of
// answers in flight: the client may ask again a little later.
PortalResponse busy();
// A refusal of the HTTP front (413, 431, 503, ...): a short page.
PortalResponse httpError(int status, const QString &reason);
// A plain HTML page shown in a browser (title and body already HTML).
PortalResponse htmlPage(const QString &title, const QString &bodyHtml);
// Text for a shown page: stored texts may hold "<br>"; any other '<' or '>'
// is written as an entity, so a stored text never becomes markup.
QString shownText(const QString &stored);
} // namespace Answer
