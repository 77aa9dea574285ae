#pragma once
// The preview window of a report: its pages on screen, zoom, and print
// through the system's print dialog. A top-level window beside the program,
// shown without a modal wait; it deletes itself when closed.
#include <QWidget>

class QAction;
class QPrinter;
class QPrintPreviewWidget;
class QToolBar;

namespace Report {
class Document;
}

class ReportPreview : public QWidget {
    Q_OBJECT
public:
    explicit ReportPreview(const Report::Document &document);

    // Draws the document again (after it was bound to new data).
    void refresh();
    int pageCount() const;

    QToolBar *Toolbar1;
    QAction *Print, *ZoomIn, *ZoomOut, *Exit;
    QPrintPreviewWidget *PreviewArea;

private:
    void Print_Click();
    void placeWhole();

    const Report::Document &document_;
    QPrinter *printer_;
};
