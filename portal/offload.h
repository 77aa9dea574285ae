#pragma once
#include "answer.h"
#include "portalstore.h"

#include <QMetaObject>
#include <QObject>
#include <QThreadPool>
#include <functional>
#include <memory>

namespace Offload {
// Runs work on a thread of the pool, then done(result) on the thread of
// context (which must outlive the pool's work).
template <typename R>
void run(QThreadPool &pool, std::function<R()> work, QObject *context,
         std::function<void(R)> done) {
    pool.start([work = std::move(work), context, done = std::move(done)] {
        R result = work();
        QMetaObject::invokeMethod(
            context, [done, result = std::move(result)] { done(result); }, Qt::QueuedConnection);
    });
}
} // namespace Offload

// The store's writer: one thread with a connection of its own on which every
// write page runs, one after the other. A write that waits for a lock held
// elsewhere waits here, not on the server's thread, so reads go on.
class StoreWriter {
public:
    using Job = std::function<PortalResponse(PortalStore &)>;

    StoreWriter(QString dataDir, PortalStore::Settings settings);
    ~StoreWriter(); // ends the queued jobs and closes the connection on its thread

    void run(Job job, QObject *context, std::function<void(PortalResponse)> done);

private:
    QThreadPool pool_;
    QString dataDir_;
    PortalStore::Settings settings_;
    std::unique_ptr<PortalStore> store_; // used on the writer's thread only
};

// The store's readers: reads that build their answers on threads of their
// own, each with a connection of its own, so that a read of tens of
// megabytes keeps no one else's request waiting on the server's thread.
// Reads see every write committed before they start.
class StoreReaders {
public:
    using Job = std::function<PortalResponse(PortalStore &)>;

    StoreReaders(QString dataDir, PortalStore::Settings settings, int threads);
    ~StoreReaders(); // ends the queued reads; each connection closes on its thread

    void run(Job job, QObject *context, std::function<void(PortalResponse)> done);

private:
    QThreadPool pool_;
    QString dataDir_;
    PortalStore::Settings settings_;
};
