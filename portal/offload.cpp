#include "offload.h"

StoreWriter::StoreWriter(QString dataDir, PortalStore::Settings settings)
    : dataDir_(std::move(dataDir)), settings_(settings) {
    // One thread that never expires: the connection stays on it.
    pool_.setMaxThreadCount(1);
    pool_.setExpiryTimeout(-1);
}

StoreWriter::~StoreWriter() {
    pool_.start([this] { store_.reset(); });
    pool_.waitForDone();
}

void StoreWriter::run(Job job, QObject *context, std::function<void(PortalResponse)> done) {
    Offload::run<PortalResponse>(
        pool_,
        [this, job = std::move(job)]() -> PortalResponse {
            if (!store_) {
                // Should the connection fail, every statement fails and each
                // page answers its refusal with the reason in the log.
                store_ = std::make_unique<PortalStore>(dataDir_, settings_);
                store_->connect();
            }
            return job(*store_);
        },
        context, std::move(done));
}

namespace {
// The connection of a reader thread. A thread of the pool serves only that
// pool, and the connection is closed on it as the thread ends.
struct ReaderConnection {
    const StoreReaders *owner = nullptr;
    std::unique_ptr<PortalStore> store;
};
thread_local ReaderConnection readerConnection;
} // namespace

StoreReaders::StoreReaders(QString dataDir, PortalStore::Settings settings, int threads)
    : dataDir_(std::move(dataDir)), settings_(settings) {
    pool_.setMaxThreadCount(qMax(1, threads));
    // Threads stay, with their connections, while reads keep coming.
    pool_.setExpiryTimeout(60000);
}

StoreReaders::~StoreReaders() {
    pool_.waitForDone();
}

void StoreReaders::run(Job job, QObject *context, std::function<void(PortalResponse)> done) {
    Offload::run<PortalResponse>(
        pool_,
        [this, job = std::move(job)]() -> PortalResponse {
            ReaderConnection &c = readerConnection;
            if (!c.store || c.owner != this) {
                c.owner = this;
                c.store = std::make_unique<PortalStore>(dataDir_, settings_);
                c.store->connect();
            }
            return job(*c.store);
        },
        context, std::move(done));
}
