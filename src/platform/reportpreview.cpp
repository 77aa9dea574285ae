#include "platform/reportpreview.h"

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

ReportPreview::ReportPreview(const QString &name, const Report::Layout &reportLayout,
                             std::function<void(QPrinter *)> print)
    : QWidget(nullptr, Qt::Window), layout_(reportLayout), print_(std::move(print)) {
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

    PreviewArea = new QPrintPreviewWidget(printer_, this);
    PreviewArea->setObjectName(QStringLiteral("PreviewArea"));
    connect(PreviewArea, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter *printer) { print_(printer); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Toolbar1);
    layout->addWidget(PreviewArea, 1);

    connect(Print, &QAction::triggered, this, &ReportPreview::Print_Click);
    connect(ZoomIn, &QAction::triggered, PreviewArea, [this] { PreviewArea->zoomIn(); });
    connect(ZoomOut, &QAction::triggered, PreviewArea, [this] { PreviewArea->zoomOut(); });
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

void ReportPreview::refresh() {
    PreviewArea->updatePreview();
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
    print_(&printer);
}
