#pragma once
// The progress of drawing the pages of a long report (printing, writing a
// PDF, preparing the preview): a dialog named "dlgReportProgress" with the
// page being drawn, the page count and the button "取消". It is shown only
// for reports of more than a few pages and keeps the program's windows
// repainted while the pages are drawn; the other windows take no input
// meanwhile.
#include "platform/reportpages.h"

#include <QString>

#include <memory>

class QProgressDialog;
class QWidget;

namespace Report {

class ProgressDialog {
public:
    // Reports of up to this many pages are drawn without the dialog.
    static constexpr int QuietPages = 5;

    // `doing` names the work in the dialog ("打印"); `pages` is the count to draw.
    ProgressDialog(const QString &doing, int pages, QWidget *parent = nullptr);
    ~ProgressDialog();
    ProgressDialog(const ProgressDialog &) = delete;
    ProgressDialog &operator=(const ProgressDialog &) = delete;

    // What Pages::render calls after each page; false once "取消" was pressed.
    PageProgress progress();
    bool cancelled() const { return cancelled_; }

private:
    bool step(int done, int total);

    QString doing_;
    std::unique_ptr<QProgressDialog> dialog_;
    bool cancelled_ = false;
};

} // namespace Report
