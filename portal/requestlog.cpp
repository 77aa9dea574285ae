#include "requestlog.h"

#include "gbkcodec.h"

#include <QMutexLocker>
#include <algorithm>

namespace {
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

QString cut(const QString &text, qsizetype limit = RequestLog::MaxKeptValue) {
    if (text.size() <= limit) return text;
    return text.left(limit) + QStringLiteral("...(%1 characters)").arg(text.size());
}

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
        const QString name = PortalGbk::decode(QByteArray::fromPercentEncoding(rawName.toLatin1()))
                                 .value_or(rawName);
        if (RequestLog::isSecretName(name)) {
            pair = rawName + u'=' + QLatin1String(RequestLog::Redacted);
            changed = true;
            continue;
        }
        QByteArray bytes = rawValue.toLatin1();
        bytes.replace('+', ' ');
        const auto value = PortalGbk::decode(QByteArray::fromPercentEncoding(bytes));
        if (!value) continue;
        const QString inner = redactedAt(*value, depth + 1);
        if (inner == *value) continue;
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

quint64 RequestLog::begin(RequestLogEntry entry) {
    // The list is shared with the request's: it is copied only where a
    // value changes.
    for (qsizetype i = 0; i < entry.params.size(); ++i) {
        const auto &p = std::as_const(entry.params).at(i);
        QString value = isSecretName(p.first) ? QString::fromLatin1(Redacted) : redacted(p.second);
        if (value != p.second) entry.params[i].second = std::move(value);
    }
    QMutexLocker lock(&mutex_);
    entry.seq = nextSeq_++;
    if (file_.isOpen()) {
        // The file line waits for the status; a long value goes there shortened.
        RequestLogEntry written = entry;
        for (auto &p : written.params) {
            p.first = cut(p.first, MaxWrittenValue);
            p.second = cut(p.second, MaxWrittenValue);
        }
        pending_.insert(written.seq, std::move(written));
    }
    RequestLogEntry kept = std::move(entry);
    for (qsizetype i = 0; i < kept.params.size(); ++i) {
        const auto &p = std::as_const(kept.params).at(i);
        if (p.first.size() > MaxKeptValue) kept.params[i].first = cut(p.first);
        if (p.second.size() > MaxKeptValue) kept.params[i].second = cut(p.second);
    }
    keptChars_ += charsOf(kept);
    const quint64 seq = kept.seq;
    entries_.push_back(std::move(kept));
    trimToBudget();
    return seq;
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
        file_.write(p->line().toUtf8() + '\n');
        file_.flush();
        pending_.erase(p);
    }
    trimToBudget();
}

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

void RequestLog::clear() {
    QMutexLocker lock(&mutex_);
    entries_.clear();
    keptChars_ = 0;
}
