#pragma once
#include <QFrame>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>

// The split-window layout: a toolbar docked at the top, a status bar docked at
// the bottom, a left pane, a vertical bar `Splitter` the user drags, and a
// right pane (optionally a second, lower right pane under a horizontal bar
// `Splittes`). Lengths are twips, as the windows' designs give them; the
// widgets are placed in pixels.
//
// The left pane keeps its width through every layout; only a drag of the bar
// changes it, clamped when the drag ends to at least 630 twips and at most the
// client width less 630. While dragged only the bar moves (painted black); the
// panes are laid out once, at the release.
//
// What the layout needs of its window (need(); a window of the program reports it as
// its minimumSizeHint): the bars' heights, the left pane's width and, for each pane, what
// the pane needs; a pane whose parts the window places by hand (a plain widget, also a
// page of a tab control) needs the room its parts take as placed when the layout is made
// (their design), the others their own minimum.
class SplitPane : public QObject {
    Q_OBJECT
public:
    static constexpr int NoDrag = 2147483647;
    static constexpr int Limit = 630;
    static constexpr int BarWidth = 50;
    static constexpr int LowerBarHeight = 150;

    struct Panes {
        QWidget *toolbar = nullptr;   // may be null: height 0
        QWidget *statusBar = nullptr; // may be null: height 0
        QWidget *left = nullptr;
        QWidget *right = nullptr;
        QWidget *lower = nullptr; // second right pane under a horizontal bar
    };

    // Creates the bar(s) as children of host and lays out on every resize of
    // host. leftWidth and upperHeight (the right pane's height when there is
    // a lower pane) are the designed starting sizes in twips.
    SplitPane(QWidget *host, const Panes &panes, int leftWidth, int upperHeight = 0);

    QFrame *splitter() const { return splitter_; }
    QFrame *splittes() const { return splittes_; }

    // Lays everything out again (the window's Form_Resize).
    void Form_Resize();

    // The smallest size of the window at which every pane gets what it needs, in pixels.
    QSize need() const;

    // Replaces the placement of the left pane (l, t, w, h in twips), for a
    // pane that re-lays its own inner controls out.
    void setLeftPlacer(std::function<void(int, int, int, int)> placer);
    // Runs after each layout pass (windows that size controls inside a pane).
    void setAfterLayout(std::function<void()> after);
    // Some windows keep the bar where it was dropped from 630 on (630 <= p)
    // rather than only right of it.
    void setLowerBoundInclusive(bool inclusive) { lowerInclusive_ = inclusive; }

    // The bar handlers, with the pointer position relative to the bar in
    // twips; the mouse events of the bars call them.
    void Splitter_MouseDown(int button, double x);
    void Splitter_MouseMove(double x);
    void Splitter_MouseUp(double x);
    void Splittes_MouseDown(int button, double y);
    void Splittes_MouseMove(double y);
    void Splittes_MouseUp(double y);

    // State and geometry in twips, as the layout last set them.
    int dragPos() const { return dragX_; }
    int lowerDragPos() const { return dragY_; }
    int leftWidth() const { return leftW_; }
    int upperHeight() const { return upperH_; }
    int barLeft() const { return barLeft_; }
    int lowerBarTop() const { return lowerBarTop_; }
    int scaleWidth() const;
    int scaleHeight() const;
    int toolbarHeight() const;
    int statusBarHeight() const;
    static constexpr int gap() { return 5; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QFrame *makeBar(const QString &name, Qt::CursorShape cursor);
    void paintBar(QFrame *bar, bool dragging);
    void dockBars();
    void moveBar(double x);
    void moveLowerBar(double y);
    static void place(QWidget *w, double left, double top, double width, double height);
    void noteDesign(QWidget *w);
    QSize paneNeed(const QWidget *w) const;

    QWidget *host_;
    Panes panes_;
    QPointer<QFrame> splitter_;
    QPointer<QFrame> splittes_;
    std::function<void(int, int, int, int)> leftPlacer_;
    std::function<void()> afterLayout_;
    QHash<const QWidget *, QSize> designed_; // hand-placed panes: the room their parts take
    bool lowerInclusive_ = false;
    int leftW_;
    int upperH_;
    int leftTop_ = 0;
    int leftH_ = 0;
    int barLeft_ = 0;
    int lowerBarTop_ = 0;
    int dragX_ = NoDrag;
    int dragY_ = NoDrag;
};
