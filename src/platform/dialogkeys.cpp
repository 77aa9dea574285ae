#include "platform/dialogkeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

namespace {
// Presses a button the way a click would, when the user could press it.
std::function<void()> pressOf(QAbstractButton *button) {
    if (!button) return {};
    QPointer<QAbstractButton> guard(button);
    return [guard] {
        if (guard && guard->isEnabled() && guard->isVisible()) guard->click();
    };
}
} // namespace

DialogKeys::DialogKeys(QWidget *window) : QObject(window), window_(window) {
    window->installEventFilter(this);
}

DialogKeys *DialogKeys::bind(QWidget *window, QAbstractButton *confirm, QAbstractButton *cancel) {
    return bind(window, pressOf(confirm), pressOf(cancel));
}

DialogKeys *DialogKeys::bind(QWidget *window, std::function<void()> confirm,
                             std::function<void()> cancel) {
    auto *keys = new DialogKeys(window);
    keys->confirm_ = std::move(confirm);
    keys->cancel_ = std::move(cancel);
    return keys;
}

bool DialogKeys::eventFilter(QObject *watched, QEvent *event) {
    if (watched != window_ || event->type() != QEvent::KeyPress) return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const auto mods = key->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier) return false;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // A push button of this window with the focus is pressed itself.
        auto *focused = qobject_cast<QPushButton *>(QApplication::focusWidget());
        if (focused && window_->isAncestorOf(focused) && focused->isEnabled()) {
            focused->click();
            return true;
        }
        if (!confirm_) return false;
        // A copy: the handler may unload the window and this filter with it.
        const auto confirm = confirm_;
        confirm();
        return true;
    }
    case Qt::Key_Escape: {
        if (!cancel_) return false;
        const auto cancel = cancel_;
        cancel();
        return true;
    }
    default:
        return false;
    }
}
