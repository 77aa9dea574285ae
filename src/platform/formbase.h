#pragma once
#include <QPointer>
#include <QWidget>

#include <functional>

class QCloseEvent;
class QHideEvent;

// Base of every window of the program except the main window. A window is
// created and destroyed through the window registry (Forms); its handlers
// follow the life of a form: load, the close question, unload.
class FormBase : public QWidget {
    Q_OBJECT
public:
    explicit FormBase(QWidget *parent = nullptr);

    // Child windows live inside the main window's MDI area.
    virtual bool isMdiChild() const { return false; }

    // Runs once, right after the window is created by the registry. May show
    // the window itself.
    virtual void Form_Load() {}
    // Asked before the user or the program's exit closes the window; returns
    // false to keep it open (e.g. Cancel on "数据尚未保存，是否保存").
    virtual bool Form_QueryUnload() { return true; }
    // Runs when the window is unloaded, before it is destroyed.
    virtual void Form_Unload() {}
    // True while the window holds changes the user has not saved.
    virtual bool isDirty() const { return false; }

    // Shows the window without blocking (inside its MDI frame for children).
    void showModeless();
    // Shows the window application-modal and returns when it is hidden or
    // unloaded; the window stays loaded when only hidden.
    void showModal();
    // Hides the window (and its MDI frame); ends a modal wait.
    void hideForm();
    // Unloads this window through the registry; nothing for a window the registry does not
    // hold (any more).
    void unloadMe();
    // Set by the registry while it holds the window: unloads it (the registry lies above the
    // windows, which do not reach it themselves).
    void setUnloader(std::function<void()> unloader) { unloader_ = std::move(unloader); }
    bool isShownModal() const { return modalDepth_ > 0; }

    // The widget that is the window on screen: the MDI frame for children.
    QWidget *frame();
    // The size the window is designed for: its size hint, else the size it
    // gave itself before the registry put it in a frame.
    QSize designSize() const { return sizeHint().isValid() ? sizeHint() : designSize_; }
    void setDesignSize(const QSize &size) { designSize_ = size; }
    // What the window's layout needs at least: the window's own layout, or
    // the one that places its parts by hand (ui/splitpane) when it says so.
    QSize minimumSizeHint() const override;
    void setLayoutNeed(std::function<QSize()> need) { layoutNeed_ = std::move(need); }

signals:
    void hidden();

protected:
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int modalDepth_ = 0;
    QPointer<QWidget> owner_; // the window that opened it modally, while it is up
    std::function<void()> unloader_;
    QSize designSize_;
    std::function<QSize()> layoutNeed_;
};
