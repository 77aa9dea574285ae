#pragma once
// A report object: a layout, the data source it is bound to and its
// preview. One instance per report lives for the whole process (Report::get);
// binding it again and showing it again refreshes the open preview.
//
//   Report::Document &rpt = Report::get(QStringLiteral("rptXIMU"));
//   rpt.setDataSource(LocalDb::reportData(recordSet)); // flat or shaped
//   rpt.show();                                          // modeless preview
//
// Tests and exports read the same pages the preview draws: pages() gives
// the placed texts per page (Pages::texts, Pages::dump), writePdf() a PDF.
#include "base/reportdata.h"
#include "platform/reportlayout.h"
#include "platform/reportpages.h"
#include "platform/reportpreview.h"

#include <QDate>
#include <QPointer>
#include <QString>

#include <functional>

class QPrinter;
class QWidget;

namespace Report {

class Document {
public:
    Document(const QString &name, Layout layout);
    ~Document();
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    QString name() const { return name_; }
    const Layout &layout() const { return layout_; }

    void setDataSource(DataPtr data);
    DataPtr dataSource() const { return data_; }

    // Lays the bound data out (two passes: placement, then drawing reads the
    // page count). `date` replaces "%d" and "%D".
    Pages pages(const QDate &date = QDate::currentDate()) const;

    // How drawing every page ended.
    enum class Outcome { Done, Cancelled, Failed };
    // Writes every page as a PDF file; true only when the whole file was
    // written. A report of more than a few pages shows its progress and can
    // be cancelled (Report::ProgressDialog); a cancelled or failed file is
    // not left behind.
    bool writePdf(const QString &path, QWidget *parent = nullptr) const;
    // Draws every page onto a printer (full page, no printer margins), with
    // the same progress. A printer writing a PDF file writes it whole or not
    // at all; a cancelled print job is aborted.
    Outcome print(QPrinter *printer, QWidget *parent = nullptr) const;
    // The same onto the preview's printer: a cancel keeps the pages drawn.
    void drawPreview(QPrinter *printer, QWidget *parent = nullptr) const;

    // Opens the preview without a modal wait, or refreshes and raises it.
    void show();
    // The open preview window, null when none is open.
    ReportPreview *preview() const { return preview_; }
    // Closes the preview window.
    void closePreview();

private:
    QString name_;
    Layout layout_;
    DataPtr data_;
    QPointer<ReportPreview> preview_;
};

// The report registry: a report's layout is registered once by name; get()
// creates its one instance on first use.
void registerReport(const QString &name, std::function<Layout()> factory);
bool isRegistered(const QString &name);
Document &get(const QString &name);
// Closes every open preview (program exit, tests).
void closeAllPreviews();

} // namespace Report
