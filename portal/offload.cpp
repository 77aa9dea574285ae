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
