#pragma once
#include "formdecode.h"

#include <QFile>
#include <QList>
#include <QMutex>
#include <QString>

// One line per request: method, page and the decoded parameters in their
// order, passwords redacted. Readable in-process (any thread) and, when a
// file is given, written there as it happens.
struct RequestLogEntry {
    QString method;   // "GET", "POST"; "RELAY" for a page served through a relay page
    QString page;     // path without the leading '/'
    ParamList params; // decoded, in order, passwords redacted
    int status = 0;

    QString line() const;
    std::optional<QString> value(QStringView name) const { return paramValue(params, name); }
};

class RequestLog {
public:
    RequestLog() = default;
    bool openFile(const QString &path);
    void append(RequestLogEntry entry);
    QList<RequestLogEntry> entries() const;
    void clear();

    static bool isSecretName(QStringView name);
    static constexpr const char *Redacted = "***";

private:
    mutable QMutex mutex_;
    QList<RequestLogEntry> entries_;
    QFile file_;
};
