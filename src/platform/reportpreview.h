#pragma once
// The preview window of a report: its pages on screen, zoom, and print
// through the system's print dialog. A top-level window beside the program,
// shown without a modal wait; it deletes itself when closed.
#include <QWidget>

class QAction;
class QPrinter;
class QPrintPreviewWidget;
class QToolBar;
class QVBoxLayout;

namespace Report {
class Document;
struct Layout;
} // namespace Report

class ReportPreview : public QWidget {
    Q_OBJECT
public:
    // `name` is the report's (the window is "<name>_preview"); the document gives the caption,
    // the page set-up and the pages, and must outlive the window.
    ReportPreview(const QString &name, const Report::Document &document);

    // Draws the document again (after it was bound to new data), in a new
    // preview area: the old one's pages are gone while the new ones are drawn.
    void refresh();
    int pageCount() const;

    QToolBar *Toolbar1;
    QAction *Print, *ZoomIn, *ZoomOut, *Exit;
    QPrintPreviewWidget *PreviewArea;

private:
    void Print_Click();
    void placeWhole();
    void createPreviewArea();

    const Report::Document &document_;
    const Report::Layout &layout_;
    QPrinter *printer_;
    QVBoxLayout *areaBox_;
};
