#include "app/appstartup.h"

#include "base/qttranslations.h"
#include "platform/formbase.h"
#include "platform/forms.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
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

// The application style with the tool bar extension arrows drawn here. The
// menu bar asks for the horizontal one while it is built, and the common
// style reads it from a picture file: the first picture read makes Qt load
// and ask every image format plug-in whether it knows the file, which costs
// the start-up a few milliseconds and the memory of those libraries for a
// button that is hidden unless the menu bar is too narrow for its menus.
// Everything else is the style's own.
class ArrowStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap which, const QStyleOption *option,
                       const QWidget *widget) const override {
        if (which != SP_ToolBarHorizontalExtensionButton &&
            which != SP_ToolBarVerticalExtensionButton)
            return QProxyStyle::standardIcon(which, option, widget);
        const bool horizontal = which == SP_ToolBarHorizontalExtensionButton;
        const bool mirrored = horizontal && (option ? option->direction == Qt::RightToLeft
                                                    : QGuiApplication::isRightToLeft());
        QIcon icon;
        for (const int side : {16, 32})
            icon.addPixmap(chevrons(side, horizontal, mirrored));
        return icon;
    }

private:
    // Two chevrons pointing right (down when vertical, left when mirrored),
    // in the palette's text colour on a transparent square.
    static QPixmap chevrons(int side, bool horizontal, bool mirrored) {
        QPixmap pm(side, side);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QGuiApplication::palette().color(QPalette::ButtonText), side / 10.0 + 0.5,
                      Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (!horizontal) {
            // The vertical arrow is the horizontal one turned down.
            p.translate(side, 0);
            p.rotate(90);
        } else if (mirrored) {
            p.translate(side, 0);
            p.scale(-1, 1);
        }
        const qreal s = side / 16.0;
        for (const qreal x : {4.0, 8.5})
            p.drawPolyline(QPolygonF(
                {QPointF(x * s, 4 * s), QPointF((x + 3.5) * s, 8 * s), QPointF(x * s, 12 * s)}));
        return pm;
    }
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
    // The style chosen (by default or by -style / QT_STYLE_OVERRIDE), with the
    // extension arrows drawn instead of read from picture files.
    if (!dynamic_cast<ArrowStyle *>(QApplication::style())) {
        QStyle *base = QStyleFactory::create(QApplication::style()->name());
        QApplication::setStyle(new ArrowStyle(base));
    }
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
