#pragma once
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QToolButton;
class QWidget;

// A list that the portal hands over one page at a time: the page counter
// (PageNo, from 1), the page count (PageCount, from the page-count request,
// 0 until reported), a copy of PageSize (ListPageSize), and the load-more
// button: a small down-arrow tool button that lies over the lower right
// corner of the list and follows it when the list moves or is resized.
//
// A press of the button (Command2_Click, Command5_Click of the windows) runs
// loadMore(): after the last page it hides the button without a request;
// otherwise the next page is counted, the tool tip becomes the whole
// percentage loaded ("66%" for page 2 of 3) and the page loader appends that
// page. The helper never fetches, clears the list or checks the connection
// itself: the window gives it a page loader and, where its design asks for
// one, a gate (the connection check) that a press must pass first.
class PagedList : public QObject {
    Q_OBJECT
public:
    // Fetches page `page` and appends its rows to the list.
    using PageLoader = std::function<void(qint64 page)>;

    // Creates the button, named buttonName, as a sibling of list (a child of
    // list's parent) and places it in the list's corner.
    PagedList(QWidget *list, const QString &buttonName, PageLoader loader);

    QToolButton *button() const { return button_; }

    // A new listing: PageNo = 1, ListPageSize = PageSize, PageCount = 0. The
    // button and its tool tip are left as they are.
    void restart();
    // PageCount, as the page-count request reported it.
    void setPageCount(qint64 count) { pageCount_ = count; }
    // Loads page PageNo (page 1 after restart()).
    void loadCurrentPage();
    // For windows that show the button at the start of a listing: visible
    // with the tool tip of PageNo when there is more than one page, hidden
    // otherwise.
    void showButtonByCount();
    // The button's press; see above.
    void loadMore();
    // A test a press must pass before anything happens (e.g. CheckConnection).
    void setGate(std::function<bool()> gate) { gate_ = std::move(gate); }

    qint64 pageNo() const { return pageNo_; }
    qint64 pageCount() const { return pageCount_; }
    int pageSize() const { return pageSize_; }

    // The whole part of page / count x 100, followed by "%"; "" when count
    // is not above 0.
    static QString percentText(qint64 page, qint64 count);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QPointer<QWidget> list_;
    QToolButton *button_;
    PageLoader loader_;
    std::function<bool()> gate_;
    qint64 pageNo_ = 1;
    qint64 pageCount_ = 0;
    int pageSize_ = 0;
};
