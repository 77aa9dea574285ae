#include "platform/formbase.h"

#include "platform/multilinetab.h"
#include "platform/windowplacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScrollArea>

FormBase::FormBase(QWidget *parent) : QWidget(parent) {
    // The boxes of every window follow one Tab rule.
    MultiLineTab::install();
}

QWidget *FormBase::frame() {
    QWidget *holder = parentWidget();
    // A child window made smaller than it needs lies in a scroll area inside its frame.
    auto *area = holder ? qobject_cast<QScrollArea *>(holder->parentWidget()) : nullptr;
    if (area && area->widget() == this) holder = area->parentWidget();
    if (auto *sub = qobject_cast<QMdiSubWindow *>(holder)) return sub;
    return this;
}

QSize FormBase::minimumSizeHint() const {
    return layoutNeed_ ? layoutNeed_() : QWidget::minimumSizeHint();
}

void FormBase::showModeless() {
    QWidget *f = frame();
    if (auto *sub = qobject_cast<QMdiSubWindow *>(f)) {
        QWidget::show();
        // A minimised child comes back at its size.
        if (sub->isMinimized()) sub->showNormal();
        sub->show();
        WindowPlacement::placeChild(sub);
    } else {
        if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
        if (!isVisible()) {
            WindowPlacement::placeNewWindow(this);
            // Above the window that opened it when modal, else above the main
            // window, whatever boxes either of them shows.
            WindowPlacement::keepAbove(this,
                                       owner_ ? owner_.data() : WindowPlacement::mainWindow());
        } else {
            WindowPlacement::keepOnScreen(this);
        }
        show();
    }
    f->raise();
    f->activateWindow();
    if (auto *sub = qobject_cast<QMdiSubWindow *>(f))
        if (sub->mdiArea()) sub->mdiArea()->setActiveSubWindow(sub);
}

void FormBase::showModal() {
    QPointer<FormBase> self(this);
    QWidget *f = frame();
    const Qt::WindowModality before = f->windowModality();
    const bool wasVisible = f->isVisible();
    if (wasVisible) f->hide();
    f->setWindowModality(Qt::ApplicationModal);
    ++modalDepth_;
    // The window that opens it owns it while it is up.
    QWidget *opener = QApplication::activeWindow();
    owner_ = opener && opener != f ? opener : nullptr;
    QEventLoop loop;
    connect(this, &FormBase::hidden, &loop, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    showModeless();
    if (isVisible()) loop.exec(QEventLoop::DialogExec);
    if (!self) return;
    owner_ = nullptr;
    --modalDepth_;
    if (f->isVisible()) f->hide();
    f->setWindowModality(before);
}

void FormBase::hideForm() {
    QWidget *f = frame();
    f->hide();
    if (f != this) QWidget::hide();
}

void FormBase::unloadMe() {
    // A copy: the registry clears the member while it unloads.
    if (const std::function<void()> unloader = unloader_) unloader();
}

void FormBase::closeEvent(QCloseEvent *event) {
    // The close box: ask the window, then unload it through the registry.
    if (!unloader_) {
        event->accept();
        return;
    }
    if (!Form_QueryUnload()) {
        event->ignore();
        return;
    }
    event->ignore(); // the registry destroys the window itself
    unloadMe();
}

void FormBase::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    emit hidden();
}
