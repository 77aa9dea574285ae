#include "app/appstartup.h"

#include "base/qttranslations.h"
#include "platform/formbase.h"
#include "platform/forms.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

#include <utility>

namespace {
// Watches every window's expose for the first one of the named form; done
// runs from the next event loop turn, after the exposed window's first paint.
class ShownProbe : public QObject {
public:
    ShownProbe(const QString &formName, std::function<void()> done)
        : QObject(qApp), formName_(formName), done_(std::move(done)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Expose || seen_) return false;
        auto *window = qobject_cast<QWindow *>(watched);
        if (!window || !window->isExposed()) return false;
        FormBase *form = Forms::get(formName_);
        if (!form || form->frame()->windowHandle() != window) return false;
        seen_ = true;
        qApp->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] {
            done_();
            deleteLater();
        });
        return false;
    }

private:
    QString formName_;
    std::function<void()> done_;
    bool seen_ = false;
};
} // namespace

namespace AppStartup {
void configureApplication() {
    QApplication::setApplicationName(QStringLiteral("portal-client"));
    QApplication::setOrganizationName(QStringLiteral("portal-client"));
    // No application display name: Qt would append it to every window's
    // title, and each window's bar shows its own caption alone (the main
    // window's caption is the program's title).
    QApplication::setQuitOnLastWindowClosed(false);
    QtTranslations::useChineseLocale();
    QtTranslations::install();
}

bool probeEnabled() {
    return qEnvironmentVariableIntValue("PORTAL_CLIENT_STARTUP_PROBE") == 1;
}

void whenFirstShown(const QString &formName, std::function<void()> done) {
    qApp->installEventFilter(new ShownProbe(formName, std::move(done)));
}
} // namespace AppStartup
