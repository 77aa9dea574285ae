#include "platform/reportprogress.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <QPushButton>

namespace Report {

namespace {
QString labelText(const QString &doing, int page, int pages) {
    return QStringLiteral("正在%1第 %2 页，共 %3 页").arg(doing).arg(page).arg(pages);
}
} // namespace

ProgressDialog::ProgressDialog(const QString &doing, int pages, QWidget *parent) : doing_(doing) {
    if (pages <= QuietPages) return;
    dialog_ = std::make_unique<QProgressDialog>(parent);
    dialog_->setObjectName(QStringLiteral("dlgReportProgress"));
    dialog_->setWindowTitle(doing);
    // As wide as the widest text it will show, so it keeps its size.
    dialog_->setLabelText(labelText(doing, pages, pages));
    dialog_->setMinimumWidth(dialog_->sizeHint().width());
    dialog_->setLabelText(labelText(doing, 1, pages));
    auto *cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    dialog_->setCancelButton(cancel);
    dialog_->setRange(0, pages);
    // Shown at once: a report this long takes seconds to draw.
    dialog_->setMinimumDuration(0);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    // Modal, so that setValue() keeps the windows repainted while no other
    // window takes input.
    dialog_->setWindowModality(Qt::ApplicationModal);
    dialog_->setValue(0);
    // Up and painted before the first page is drawn.
    dialog_->show();
    QCoreApplication::processEvents();
}

ProgressDialog::~ProgressDialog() = default;

PageProgress ProgressDialog::progress() {
    return [this](int done, int total) { return step(done, total); };
}

bool ProgressDialog::step(int done, int total) {
    if (cancelled_) return false;
    if (dialog_) {
        dialog_->setMaximum(total);
        if (done < total) dialog_->setLabelText(labelText(doing_, done + 1, total));
        dialog_->setValue(done);
        if (dialog_->wasCanceled()) cancelled_ = true;
    }
    return !cancelled_;
}

} // namespace Report
