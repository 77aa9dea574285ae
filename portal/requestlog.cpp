/*
 * Keeps a bounded in-memory log of requests and, when a file is open, writes one escaped line per
 * request once its status is known. begin() redacts secrets, numbers the entry and stores a
 * trimmed copy, while a whole copy waits in pending_ for the file. setParams() replaces the
 * parameters of an entry begun without them. finish() adds status and note, writes and flushes the
 * file line and drops the pending copy. All shared state is touched under mutex_, and entries_
 * stays in seq order, which the binary searches rely on.
 */
#include "requestlog.h"

#include "gbkcodec.h"

#include <QMutexLocker>
#include <algorithm>

namespace {
// Depth past which redaction stops unwrapping forms nested inside parameter values.
constexpr int MaxNesting = 4;

// Keeps a line one line and its fields apart: backslash, tab and line
// breaks written as escapes, every other control character (and the
// Unicode line and paragraph separators) as \xHH or \uHHHH, so that no
// caller's text can end a line or start one of its own.
QString escaped(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (u < 0x20 || u == 0x7F)
            out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else if ((u >= 0x80 && u < 0xA0) || u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// Example: a 1500-character value at the default limit keeps its first 1024 characters followed by
// "...(1500 characters)".
QString cut(const QString &text, qsizetype limit = RequestLog::MaxKeptValue) {
    if (text.size() <= limit) return text;
    return text.left(limit) + QStringLiteral("...(%1 characters)").arg(text.size());
}

// Room kept on a file line for its status, the notes of cut values and of
// parameters left out.
constexpr qsizetype LineSlack = 256;

// Counts each UTF-16 unit at or above 0x80 as three bytes, never less than its real UTF-8 size, so
// room estimates err on the short side.
qsizetype utf8Bytes(QStringView text) {
    qsizetype n = text.size();
    for (QChar c : text)
        n += c.unicode() >= 0x80 ? 2 : 0;
    return n;
}

// A value as the file shows it: up to MaxWrittenValue characters and about
// `room` bytes of UTF-8, a cut noted with the whole length.
QString cutToRoom(const QString &text, qsizetype room) {
    const qsizetype most = qMin(text.size(), RequestLog::MaxWrittenValue);
    qsizetype bytes = 0;
    qsizetype i = 0;
    // Stops at the first character that would overrun the room: with room 5, "abcdefg" keeps
    // "abcde" and gains "...(7 characters)". The count is capped at MaxWrittenValue characters, so
    // a longer text is always cut.
    for (; i < most; ++i) {
        const qsizetype b = text[i].unicode() >= 0x80 ? 3 : 1;
        if (bytes + b > room) break;
        bytes += b;
    }
    if (i == text.size()) return text;
    // Never leaves half a surrogate pair at the cut.
    if (i > 0 && text[i - 1].isHighSurrogate()) --i;
    return text.left(i) + QStringLiteral("...(%1 characters)").arg(text.size());
}

// The measure of the in-memory budget: characters of method, page, note and every parameter name
// and value, with status and seq not counted.
qsizetype charsOf(const RequestLogEntry &e) {
    qsizetype n = e.method.size() + e.page.size() + e.note.size();
    for (const auto &p : e.params)
        n += p.first.size() + p.second.size();
    return n;
}

QString redactedAt(const QString &value, int depth);

// "name=value&..." with secret values replaced and nested values redacted;
// the pairs keep their raw (encoded) form unless they change.
QString redactedForm(const QString &form, int depth) {
    QStringList pairs = form.split(u'&');
    bool changed = false;
    for (QString &pair : pairs) {
        const qsizetype eq = pair.indexOf(u'=');
        if (eq < 0) continue;
        const QString rawName = pair.left(eq);
        const QString rawValue = pair.mid(eq + 1);
        // The name is percent-decoded and decoded from GBK for the secret test; if that fails, the
        // raw name is tested.
        const QString name = PortalGbk::decode(QByteArray::fromPercentEncoding(rawName.toLatin1()))
                                 .value_or(rawName);
        if (RequestLog::isSecretName(name)) {
            pair = rawName + u'=' + QLatin1String(RequestLog::Redacted);
            changed = true;
            continue;
        }
        // Form encoding writes spaces as '+', so they are restored before percent-decoding; a
        // value that fails to decode is left untouched.
        QByteArray bytes = rawValue.toLatin1();
        bytes.replace('+', ' ');
        const auto value = PortalGbk::decode(QByteArray::fromPercentEncoding(bytes));
        if (!value) continue;
        const QString inner = redactedAt(*value, depth + 1);
        if (inner == *value) continue;
        // Only a changed value is encoded again, leaving '*' unescaped so the redaction mark stays
        // readable; unchanged pairs keep their raw bytes.
        pair =
            rawName + u'=' +
            QString::fromLatin1(PortalGbk::encode(inner).toPercentEncoding(QByteArrayLiteral("*")));
        changed = true;
    }
    return changed ? pairs.join(u'&') : form;
}

QString redactedAt(const QString &value, int depth) {
    if (depth > MaxNesting || !value.contains(u'=')) return value;
    const qsizetype q = value.indexOf(u'?');
    if (q >= 0) return value.left(q + 1) + redactedForm(value.mid(q + 1), depth);
    return redactedForm(value, depth);
}
} // namespace

QString RequestLogEntry::line() const {
    QString out = escaped(method) + u' ' + escaped(page) + QStringLiteral(" status=") +
                  QString::number(status);
    for (const auto &p : params)
        out += u'\t' + escaped(p.first) + u'=' + escaped(p.second);
    if (!note.isEmpty()) out += QStringLiteral("\tresult=") + escaped(note);
    return out;
}

// Substring test without regard to case, so "Password", "userpass" and "newPwd" all count as
// secret.
bool RequestLog::isSecretName(QStringView name) {
    return name.contains(u"PASS", Qt::CaseInsensitive) ||
           name.contains(u"PWD", Qt::CaseInsensitive);
}

QString RequestLog::redacted(const QString &value) {
    return redactedAt(value, 0);
}

bool RequestLog::openFile(const QString &path) {
    QMutexLocker lock(&mutex_);
    file_.setFileName(path);
    return file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
}

void RequestLog::redact(ParamList &params) const {
    // The list is shared with the request's: it is copied only where a
    // value changes.
    for (qsizetype i = 0; i < params.size(); ++i) {
        // Reading through std::as_const keeps the shared list from detaching; only the assignment
        // below writes to it.
        const auto &p = std::as_const(params).at(i);
        QString value = isSecretName(p.first) ? QString::fromLatin1(Redacted) : redacted(p.second);
        if (value != p.second) params[i].second = std::move(value);
    }
}

void RequestLog::keepForFile(const RequestLogEntry &entry) {
    // The file line waits for the status. Values go there shortened, and
    // only as many as the line has room for: the rest are summed up by
    // number and length.
    RequestLogEntry written = entry;
    written.params.clear();
    // Room is the line bound less the slack and the bytes of method and page. Each kept pair then
    // costs its name and value bytes plus 2 for the tab and '=' around them.
    qsizetype room = MaxWrittenLine - LineSlack - utf8Bytes(entry.method) - utf8Bytes(entry.page);
    qsizetype left = 0;
    qsizetype leftChars = 0;
    for (const auto &p : entry.params) {
        // Once one parameter is left out, every later one is too, so the file never shows a later
        // parameter without the earlier ones.
        if (left == 0 && room > 0) {
            QString name = cutToRoom(p.first, room);
            room -= utf8Bytes(name) + 2;
            QString value = cutToRoom(p.second, qMax<qsizetype>(room, 0));
            room -= utf8Bytes(value);
            written.params.append({std::move(name), std::move(value)});
            continue;
        }
        ++left;
        leftChars += p.first.size() + p.second.size() + 1;
    }
    if (left > 0)
        written.params.append(
            {QStringLiteral("..."),
             QStringLiteral("(%1 more parameters, %2 characters)").arg(left).arg(leftChars)});
    pending_.insert(written.seq, std::move(written));
}

ParamList RequestLog::keptInMemory(ParamList params) {
    for (qsizetype i = 0; i < params.size(); ++i) {
        const auto &p = std::as_const(params).at(i);
        if (p.first.size() > MaxKeptValue) params[i].first = cut(p.first);
        if (p.second.size() > MaxKeptValue) params[i].second = cut(p.second);
    }
    return params;
}

// Redaction runs before the lock is taken. Numbers start at 1 and are handed out under the lock,
// so pushing at the back keeps entries_ sorted by seq.
quint64 RequestLog::begin(RequestLogEntry entry) {
    redact(entry.params);
    QMutexLocker lock(&mutex_);
    entry.seq = nextSeq_++;
    if (file_.isOpen()) keepForFile(entry);
    RequestLogEntry kept = std::move(entry);
    kept.params = keptInMemory(std::move(kept.params));
    keptChars_ += charsOf(kept);
    const quint64 seq = kept.seq;
    entries_.push_back(std::move(kept));
    trimToBudget();
    return seq;
}

void RequestLog::setParams(quint64 seq, ParamList params) {
    redact(params);
    QMutexLocker lock(&mutex_);
    // The file copy is rebuilt from the whole redacted parameters, not the trimmed in-memory ones,
    // and it is rebuilt even if the entry has already left memory.
    if (const auto p = pending_.find(seq); p != pending_.end()) {
        RequestLogEntry whole = *p;
        whole.params = params;
        keepForFile(whole);
    }
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), seq,
                                     [](const RequestLogEntry &e, quint64 s) { return e.seq < s; });
    if (it == entries_.end() || it->seq != seq) return;
    keptChars_ -= charsOf(*it);
    it->params = keptInMemory(std::move(params));
    keptChars_ += charsOf(*it);
    trimToBudget();
}

void RequestLog::finish(quint64 seq, int status, const QString &note) {
    QMutexLocker lock(&mutex_);
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), seq,
                                     [](const RequestLogEntry &e, quint64 s) { return e.seq < s; });
    if (it != entries_.end() && it->seq == seq) {
        it->status = status;
        it->note = cut(note);
        keptChars_ += it->note.size();
    }
    if (const auto p = pending_.find(seq); p != pending_.end()) {
        p->status = status;
        p->note = cut(note, MaxWrittenValue);
        QByteArray line = p->line().toUtf8();
        if (line.size() > MaxWrittenLine) {
            // Cut at a character's start, and say how long the line was.
            qsizetype at = MaxWrittenLine;
            // line[at] is the first byte dropped. Stepping back over UTF-8 continuation bytes
            // (10xxxxxx) moves the cut to a character's first byte.
            while (at > 0 && (uchar(line[at]) & 0xC0) == 0x80)
                --at;
            const qsizetype whole = line.size();
            line.truncate(at);
            line += "...(line of " + QByteArray::number(whole) + " bytes)";
        }
        file_.write(line + '\n');
        file_.flush();
        pending_.erase(p);
    }
    trimToBudget();
}

// Drops the oldest entries until both the count and the kept characters fit. An entry still
// waiting for finish() may go, and its finish() then only writes the file.
void RequestLog::trimToBudget() {
    while (!entries_.empty() &&
           (qsizetype(entries_.size()) > MaxEntries || keptChars_ > MaxKeptChars)) {
        keptChars_ -= charsOf(entries_.front());
        entries_.pop_front();
    }
}

QList<RequestLogEntry> RequestLog::entries() const {
    QMutexLocker lock(&mutex_);
    return QList<RequestLogEntry>(entries_.begin(), entries_.end());
}

// Empties only the in-memory log: pending file lines and the numbering carry on.
void RequestLog::clear() {
    QMutexLocker lock(&mutex_);
    entries_.clear();
    keptChars_ = 0;
}
