#include "requestlog.h"

#include <QMutexLocker>

namespace {
constexpr qsizetype MaxLoggedValue = 4096;
constexpr qsizetype MaxEntries = 100000;

// Keeps a line one line: backslash, tab and line breaks written as escapes.
QString escaped(const QString &text) {
    QString out;
    const qsizetype n = qMin(text.size(), MaxLoggedValue);
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    if (text.size() > MaxLoggedValue) out += QStringLiteral("...(%1 characters)").arg(text.size());
    return out;
}
} // namespace

QString RequestLogEntry::line() const {
    QString out = method + u' ' + page + QStringLiteral(" status=") + QString::number(status);
    for (const auto &p : params)
        out += u'\t' + escaped(p.first) + u'=' + escaped(p.second);
    return out;
}

bool RequestLog::isSecretName(QStringView name) {
    return name.contains(u"PASS", Qt::CaseInsensitive) ||
           name.contains(u"PWD", Qt::CaseInsensitive);
}

bool RequestLog::openFile(const QString &path) {
    QMutexLocker lock(&mutex_);
    file_.setFileName(path);
    return file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
}

void RequestLog::append(RequestLogEntry entry) {
    for (auto &p : entry.params) {
        if (isSecretName(p.first)) p.second = QString::fromLatin1(Redacted);
    }
    QMutexLocker lock(&mutex_);
    if (file_.isOpen()) {
        file_.write(entry.line().toUtf8() + '\n');
        file_.flush();
    }
    if (entries_.size() >= MaxEntries) entries_.removeFirst();
    entries_.append(std::move(entry));
}

QList<RequestLogEntry> RequestLog::entries() const {
    QMutexLocker lock(&mutex_);
    return entries_;
}

void RequestLog::clear() {
    QMutexLocker lock(&mutex_);
    entries_.clear();
}
