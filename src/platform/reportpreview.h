#pragma once
// The preview window of a report: its pages on screen, zoom, and print
// through the system's print dialog. A top-level window beside the program,
// shown without a modal wait; it deletes itself when closed.
#include <QWidget>

#include <functional>

class QAction;
class QPrinter;
class QPrintPreviewWidget;
class QToolBar;

namespace Report {
struct Layout;
}

class ReportPreview : public QWidget {
    Q_OBJECT
public:
    // `name` is the report's (the window is "<name>_preview"); `layout` gives the caption and
    // the page set-up and must outlive the window; `print` draws every page onto a printer.
    ReportPreview(const QString &name, const Report::Layout &layout,
                  std::function<void(QPrinter *)> print);

    // Draws the document again (after it was bound to new data).
    void refresh();
    int pageCount() const;

    QToolBar *Toolbar1;
    QAction *Print, *ZoomIn, *ZoomOut, *Exit;
    QPrintPreviewWidget *PreviewArea;

private:
    void Print_Click();
    void placeWhole();

    const Report::Layout &layout_;
    std::function<void(QPrinter *)> print_;
    QPrinter *printer_;
};
