#pragma once
#include "accountpages.h"
#include "answer.h"
#include "messagepages.h"
#include "readpages.h"
#include "shownpages.h"
#include "writepages.h"

#include <QByteArray>
#include <QHash>
#include <QString>

class RequestLog;

// A request as it came off the wire: nothing decoded yet.
struct RawRequest {
    QByteArray method; // "GET", "POST", ...
    QByteArray path;   // percent-encoded path, with or without the leading '/'
    QByteArray query;  // raw query string, without '?'
    QByteArray body;   // raw form body of a POST
    QByteArray host;   // the Host header
    QString client;    // the caller's address ("127.0.0.1")
    int depth = 0;     // 1 for a page served through a relay page
};

// Decodes a request (GBK values), logs it and hands it to its page.
class PortalService {
public:
    PortalService(PortalStore &store, RequestLog &log);
    // The address this emulator listens on; relay pages serve only addresses
    // under this root.
    void setOwnAddress(const QString &host, quint16 port);
    PortalResponse dispatch(const RawRequest &raw);

    static constexpr qsizetype MaxQueryBytes = 256 * 1024;
    static constexpr qsizetype MaxBodyBytes = 4 * 1024 * 1024;

private:
    PortalResponse route(const QByteArray &method, const QString &page, const ParamList &params,
                         const RawRequest &raw);
    PortalResponse relayTo(const QString &address, const RawRequest &outer);
    PortalResponse review(const ParamList &params, const RawRequest &raw);
    PortalResponse close(const QByteArray &method, const ParamList &params, const RawRequest &raw);
    bool isOwnAuthority(const QString &authority, const QByteArray &host) const;
    PortalResponse login(const ParamList &params, const RawRequest &raw);
    PortalResponse logout(const ParamList &params, const RawRequest &raw);
    // The firm logged in last from the caller's address; 0 when none.
    qint64 sessionFirm(const RawRequest &raw) const;

    RequestLog &log_;
    ReadPages reads_;
    WritePages writes_;
    AccountPages accounts_;
    ShownPages shown_;
    MessagePages messages_;
    QHash<QString, qint64> sessions_; // member firm by the address it logged in from
    QString ownHost_;
    quint16 ownPort_ = 0;
    QHash<QString, QString> registered_; // relay addresses by "url_no"
};
