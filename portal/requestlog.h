#pragma once
#include "formdecode.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <deque>

// One line per request: method, page, status, the decoded parameters in
// their order with passwords redacted (also inside a relayed or registered
// address), and why a write was refused or failed. Readable in-process (any
// thread) and, when a file is given, written there once the answer is out,
// long values shortened and control characters escaped.
struct RequestLogEntry {
    QString method;   // "GET", "POST"; "RELAY" for a page served through a relay page
    QString page;     // path without the leading '/'
    ParamList params; // decoded, in order, passwords redacted
    int status = 0;   // the answer's HTTP status, once written
    QString note;     // why a write was refused or failed
    quint64 seq = 0;

    QString line() const;
    std::optional<QString> value(QStringView name) const { return paramValue(params, name); }
};

class RequestLog {
public:
    RequestLog() = default;
    bool openFile(const QString &path);
    // Records a request as it arrives (the in-memory log keeps arrival order)
    // and returns its number for finish().
    quint64 begin(RequestLogEntry entry);
    // Gives an entry begun without them its decoded parameters (a request
    // whose body is decoded elsewhere keeps its place in arrival order).
    void setParams(quint64 seq, ParamList params);
    // Completes it once its answer is written; the file gets the whole line.
    void finish(quint64 seq, int status, const QString &note = QString());
    QList<RequestLogEntry> entries() const;
    void clear();

    static bool isSecretName(QStringView name);
    // A value with every password in it redacted: a value that is an address
    // or a form has its parameters decoded, redacted and encoded again.
    static QString redacted(const QString &value);
    static constexpr const char *Redacted = "***";

    // The in-memory log is bounded: entries, parameters and characters kept.
    static constexpr qsizetype MaxEntries = 10000;
    static constexpr qsizetype MaxKeptValue = 1024;
    static constexpr qsizetype MaxKeptChars = 4 * 1024 * 1024;
    // A value longer than this goes to the file shortened, with its length.
    static constexpr qsizetype MaxWrittenValue = 4096;
    // What one request adds to the file at most (UTF-8 bytes of its line,
    // before the note of the whole line's length): a caller's request never
    // grows the file by more than a few KB.
    static constexpr qsizetype MaxWrittenLine = 8192;

private:
    void trimToBudget();
    // Redacts passwords, and keeps the whole entry for its file line.
    void redact(ParamList &params) const;
    void keepForFile(const RequestLogEntry &entry);
    static ParamList keptInMemory(ParamList params);

    mutable QMutex mutex_;
    // In seq order; dropped from the front as new ones come, so a queue.
    std::deque<RequestLogEntry> entries_;
    QHash<quint64, RequestLogEntry> pending_; // whole entries awaiting their file line
    qsizetype keptChars_ = 0;
    quint64 nextSeq_ = 1;
    QFile file_;
};
