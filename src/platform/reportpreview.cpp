#include "platform/reportpreview.h"

#include "platform/msgbox.h"
#include "platform/reportdocument.h"
#include "platform/reportlayout.h"
#include "platform/windowplacement.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
void preparePrinter(QPrinter *printer, const Report::Layout &layout) {
    printer->setFullPage(true);
    printer->setPageSize(layout.pageSize);
    printer->setPageOrientation(layout.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer->setPageMargins(QMarginsF(0, 0, 0, 0));
}
} // namespace

ReportPreview::ReportPreview(const QString &name, const Report::Document &document)
    : QWidget(nullptr, Qt::Window), document_(document), layout_(document.layout()) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(name + QStringLiteral("_preview"));
    setWindowTitle(layout_.caption);

    printer_ = new QPrinter(QPrinter::ScreenResolution);
    preparePrinter(printer_, layout_);

    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    auto action = [this](const QString &name, const QString &text, QStyle::StandardPixmap icon) {
        QAction *a = Toolbar1->addAction(style()->standardIcon(icon), text);
        a->setObjectName(name);
        return a;
    };
    Print =
        action(QStringLiteral("Print"), QStringLiteral("打印"), QStyle::SP_FileDialogDetailedView);
    Print->setIcon(QIcon::fromTheme(QStringLiteral("document-print"), Print->icon()));
    ZoomIn = action(QStringLiteral("ZoomIn"), QStringLiteral("放大"), QStyle::SP_ArrowUp);
    ZoomOut = action(QStringLiteral("ZoomOut"), QStringLiteral("缩小"), QStyle::SP_ArrowDown);
    Exit = action(QStringLiteral("Exit"), QStringLiteral("退出"), QStyle::SP_DialogCloseButton);

    areaBox_ = new QVBoxLayout(this);
    areaBox_->setContentsMargins(0, 0, 0, 0);
    areaBox_->setSpacing(0);
    areaBox_->addWidget(Toolbar1);
    PreviewArea = nullptr;
    createPreviewArea();

    connect(Print, &QAction::triggered, this, &ReportPreview::Print_Click);
    connect(ZoomIn, &QAction::triggered, this, [this] { PreviewArea->zoomIn(); });
    connect(ZoomOut, &QAction::triggered, this, [this] { PreviewArea->zoomOut(); });
    connect(Exit, &QAction::triggered, this, &QWidget::close);
    connect(this, &QObject::destroyed, this, [printer = printer_] { delete printer; });
    placeWhole();
}

// Seen whole: no larger than the free area of the screen (the main window's,
// else the primary one) and centred on the main window, or on the screen.
void ReportPreview::placeWhole() {
    QSize size(900, 700);
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (QWidget *main = QApplication::activeWindow()) screen = main->screen();
    if (screen) {
        // Room for the window frame the window manager adds.
        const QSize room = screen->availableGeometry().size() * 9 / 10;
        size = size.boundedTo(room);
    }
    resize(size);
    WindowPlacement::placeNewWindow(this);
}

// The pages are drawn when the area is first shown. The area draws its pages
// from pictures it frees when it draws anew, while it still shows the old
// ones: while a long report is drawn the windows are repainted, so a new
// area takes the place of the old one instead.
void ReportPreview::createPreviewArea() {
    auto *area = new QPrintPreviewWidget(printer_, this);
    area->setObjectName(QStringLiteral("PreviewArea"));
    connect(area, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter *printer) { document_.drawPreview(printer, this); });
    if (PreviewArea) {
        areaBox_->replaceWidget(PreviewArea, area);
        delete PreviewArea;
    } else {
        areaBox_->addWidget(area, 1);
    }
    PreviewArea = area;
}

void ReportPreview::refresh() {
    createPreviewArea();
    // A hidden window draws its pages when it is shown.
    if (isVisible()) PreviewArea->show();
}

int ReportPreview::pageCount() const {
    return PreviewArea->pageCount();
}

void ReportPreview::Print_Click() {
    QPrinter printer(QPrinter::HighResolution);
    preparePrinter(&printer, layout_);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("打印"));
    if (dialog.exec() != QDialog::Accepted) return;
    // A cancel is the user's own choice and needs no word.
    if (document_.print(&printer, this) == Report::Document::Outcome::Failed)
        MsgBox::show(QStringLiteral("打印失败！"));
}
