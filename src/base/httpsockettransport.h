#pragma once
// The transport of the transfer control's connections: a TCP socket, TLS for
// https, connected to the server or to the proxy of its route.
#include "base/httptransport.h"

#include <QObject>

class QTcpSocket;

class HttpSocketTransport : public QObject, public HttpTransport {
public:
    HttpSocketTransport();
    ~HttpSocketTransport() override;

    void open(const HttpRoute &route, Listener *listener) override;
    void write(const QByteArray &bytes) override;
    qint64 bytesAvailable() const override;
    qint64 read(char *into, qint64 max) override;
    // Also asks the system, without waiting, whether a byte or the end is
    // waiting on the socket that its read notice has not brought in yet.
    bool quiet() override;
    void abort() override;

private:
    void opened();
    void closed();
    void ended(End end, const QString &error);

    QTcpSocket *socket_ = nullptr;
    Listener *listener_ = nullptr;
    bool secure_ = false;
    bool tlsClosed_ = false; // the other side's TLS close came
    bool over_ = false;
};
