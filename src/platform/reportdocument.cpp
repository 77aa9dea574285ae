#include "platform/reportdocument.h"

#include "platform/reportpaginator.h"
#include "platform/reportpreview.h"

#include <QHash>
#include <QPrinter>

#include <map>
#include <memory>

namespace Report {

Document::Document(const QString &name, Layout layout) : name_(name), layout_(std::move(layout)) {}

// The preview reads the document: it goes with it. (The registry's documents
// live to the end of the process and are never destroyed.)
Document::~Document() {
    delete preview_.data();
}

void Document::setDataSource(DataPtr data) {
    data_ = std::move(data);
}

Pages Document::pages(const QDate &date) const {
    return paginate(layout_, data_, date);
}

bool Document::writePdf(const QString &path) const {
    return pages().writePdf(path);
}

void Document::print(QPrinter *printer) const {
    printer->setFullPage(true);
    pages().render(printer);
}

void Document::show() {
    if (!preview_) {
        preview_ = new ReportPreview(name_, layout_, [this](QPrinter *printer) { print(printer); });
        preview_->show();
    } else {
        preview_->refresh();
        preview_->showNormal();
    }
    preview_->raise();
    preview_->activateWindow();
}

void Document::closePreview() {
    if (preview_) preview_->close();
}

namespace {
struct Registry {
    QHash<QString, std::function<Layout()>> factories;
    std::map<QString, std::unique_ptr<Document>> instances;
};
// Kept to the end of the process and never destroyed: a report's data may
// hold a database connection that must not be closed after the application
// object is gone.
Registry &registry() {
    static Registry *r = new Registry;
    return *r;
}
} // namespace

void registerReport(const QString &name, std::function<Layout()> factory) {
    registry().factories.insert(name, std::move(factory));
}

bool isRegistered(const QString &name) {
    return registry().factories.contains(name);
}

Document &get(const QString &name) {
    auto &instances = registry().instances;
    auto it = instances.find(name);
    if (it == instances.end()) {
        const auto factory = registry().factories.value(name);
        Layout layout = factory ? factory() : Layout();
        it = instances.emplace(name, std::make_unique<Document>(name, std::move(layout))).first;
    }
    return *it->second;
}

void closeAllPreviews() {
    for (auto &entry : registry().instances)
        entry.second->closePreview();
}

} // namespace Report
