#include "platform/ontopwindows.h"

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {
bool isModalWindow(const QObject *object) {
    const auto *w = qobject_cast<const QWidget *>(object);
    return w && w->isWindow() && w->isModal();
}

// True when `window` is `owner` or one of its (window) descendants.
bool belongsTo(const QWidget *window, const QWidget *owner) {
    for (const QWidget *w = window; w; w = w->parentWidget())
        if (w == owner) return true;
    return false;
}

bool anyModalWindowVisible() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isModal()) return true;
    return false;
}

// Watches every window's show and hide through the application's event filter.
class Guard : public QObject {
public:
    static Guard &instance() {
        static Guard *g = [] {
            auto *guard = new Guard;
            qApp->installEventFilter(guard);
            return guard;
        }();
        return *g;
    }

    void add(QWidget *window) {
        for (const auto &entry : std::as_const(windows_))
            if (entry.window == window) return;
        windows_.append({QPointer<QWidget>(window), false});
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Hide) return false;
        if (Entry *own = entryOf(watched)) {
            if (type == QEvent::Show && anyModalWindowVisible())
                // Shown while a modal window is up: out of the way at once.
                QTimer::singleShot(0, this,
                                   [this] { stepAside(QApplication::activeModalWidget()); });
            else if (type == QEvent::Hide && !changing_)
                own->steppedAside = false; // hidden by its owner: it stays hidden
            return false;
        }
        if (!isModalWindow(watched)) return false;
        if (type == QEvent::Show)
            stepAside(static_cast<QWidget *>(watched));
        else
            // The modal window's modal state ends after its hide: look once the
            // event has been handled.
            QTimer::singleShot(0, this, [this] { comeBack(); });
        return false;
    }

private:
    struct Entry {
        QPointer<QWidget> window;
        bool steppedAside;
    };

    Entry *entryOf(QObject *object) {
        for (Entry &entry : windows_)
            if (entry.window == object) return &entry;
        return nullptr;
    }

    void stepAside(QWidget *modal) {
        changing_ = true;
        for (Entry &entry : windows_) {
            if (!entry.window || !entry.window->isVisible()) continue;
            // A modal window that belongs to it stays above it and goes with it.
            if (modal && belongsTo(modal, entry.window)) continue;
            entry.steppedAside = true;
            entry.window->hide();
        }
        changing_ = false;
    }

    void comeBack() {
        windows_.removeIf([](const Entry &entry) { return entry.window.isNull(); });
        if (anyModalWindowVisible()) return;
        changing_ = true;
        for (Entry &entry : windows_) {
            if (!entry.steppedAside) continue;
            entry.steppedAside = false;
            entry.window->show();
        }
        changing_ = false;
    }

    QList<Entry> windows_;
    bool changing_ = false;
};
} // namespace

namespace OnTopWindows {
void add(QWidget *window) {
    Guard::instance().add(window);
}
} // namespace OnTopWindows
