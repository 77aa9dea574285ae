#pragma once
#include <QObject>
#include <QString>

// The internet transfer control through which every portal request travels.
// One per process; the main window holds it as inetQuotes.
class TransferControl : public QObject {
    Q_OBJECT
public:
    static TransferControl &instance();

    // 0 the system's proxy configuration, 1 no proxy, 2 the HTTP proxies of
    // the "Proxy" setting ("HTTP=host:port HTTP=host:port").
    void setAccessType(int accessType);
    int accessType() const { return accessType_; }
    void setProxy(const QString &proxy);
    QString proxy() const { return proxy_; }

    // True while a POST is running.
    bool stillExecuting() const;
    // Cancels any running transfer.
    void cancel();

private:
    TransferControl() = default;
    int accessType_ = 0;
    QString proxy_;
};
