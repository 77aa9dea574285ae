#pragma once
// The byte stream under one HTTP connection: opened to a route, bytes out,
// bytes in, and how it ended. HttpSocketTransport is the one on a TCP or TLS
// socket; a test may put its own in its place and hand it bytes.
#include "base/httproute.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class HttpTransport {
public:
    enum class End {
        // The other side closed the stream as its protocol closes it: a TCP
        // close, or over TLS the TLS close (close_notify) before the TCP
        // close. A body that the close ends may end here.
        Closed,
        // A TLS stream whose TCP connection closed without the TLS close:
        // whatever was still to come may have been cut off.
        ClosedWithoutTlsClose,
        // It failed: refused, reset, host not found, TLS, proxy, ...
        Failed,
    };

    // Told what happens on the stream, always on the transport's thread.
    class Listener {
    public:
        virtual ~Listener() = default;
        // The stream is open (over TLS: the handshake is done).
        virtual void transportOpened() = 0;
        // Bytes came; read them with read().
        virtual void transportReadable() = 0;
        // The stream ended; error says why when it failed. Bytes that came
        // before the end may still be read.
        virtual void transportEnded(End end, const QString &error) = 0;
    };

    virtual ~HttpTransport() = default;

    // Opens the stream to the route; the listener is told when it is open.
    virtual void open(const HttpRoute &route, Listener *listener) = 0;
    virtual void write(const QByteArray &bytes) = 0;
    virtual qint64 bytesAvailable() const = 0;
    virtual qint64 read(char *into, qint64 max) = 0;
    // True while the stream is open, nothing has come that is not read, and
    // the other side has not ended it, judged by what is waiting in the
    // system as well, not only by what has been noticed so far.
    virtual bool quiet() = 0;
    // Closes the stream at once; the listener is told nothing more.
    virtual void abort() = 0;
};

using HttpTransportFactory = std::function<std::unique_ptr<HttpTransport>()>;
