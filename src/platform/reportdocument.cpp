#include "platform/reportdocument.h"

#include "platform/reportpaginator.h"
#include "platform/reportpreview.h"
#include "platform/reportprogress.h"
#include "platform/windowplacement.h"

#include <QHash>
#include <QPrinter>
#include <QSaveFile>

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

bool Document::writePdf(const QString &path, QWidget *parent) const {
    const Pages all = pages();
    ProgressDialog progress(QStringLiteral("写入"), all.count(), parent);
    return all.writePdf(path, progress.progress());
}

Document::Outcome Document::print(QPrinter *printer, QWidget *parent) const {
    const Pages all = pages();
    ProgressDialog progress(QStringLiteral("打印"), all.count(), parent);
    bool done = false;
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty()) {
        // Printed to a file: written beside it and put in its place once
        // whole, in the page set-up the printer was given.
        QSaveFile file(printer->outputFileName());
        done = file.open(QIODevice::WriteOnly) &&
               all.writePdf(&file, printer->pageLayout(), progress.progress());
        done = done ? file.commit() : (file.cancelWriting(), false);
    } else {
        printer->setFullPage(true);
        done = all.render(printer, 0, -1, progress.progress());
        if (progress.cancelled()) printer->abort();
    }
    if (progress.cancelled()) return Outcome::Cancelled;
    return done ? Outcome::Done : Outcome::Failed;
}

void Document::drawPreview(QPrinter *printer, QWidget *parent) const {
    const Pages all = pages();
    ProgressDialog progress(QStringLiteral("准备预览"), all.count(), parent);
    printer->setFullPage(true);
    all.render(printer, 0, -1, progress.progress());
}

void Document::show() {
    if (!preview_) {
        preview_ = new ReportPreview(name_, *this);
        preview_->show();
    } else {
        preview_->refresh();
        preview_->showNormal();
        // Brought back whole, wherever it was moved meanwhile.
        WindowPlacement::keepOnScreen(preview_);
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
