/*
 * Installs one application-wide event filter that, on each widget's Polish event, makes plain and
 * rich text boxes (but not QTextBrowser) pass Tab to focus.
 */
#include "platform/multilinetab.h"

#include <QApplication>
#include <QEvent>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QTextEdit>

namespace {
// Sees every widget once, as it is polished before its first show.
class TabMovesOn : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Polish) return false;
        if (auto *plain = qobject_cast<QPlainTextEdit *>(watched))
            plain->setTabChangesFocus(true);
        else if (auto *rich = qobject_cast<QTextEdit *>(watched);
                 rich && !qobject_cast<QTextBrowser *>(watched))
            rich->setTabChangesFocus(true);
        return false;
    }
};
} // namespace

namespace MultiLineTab {
void install() {
    static QObject *filter = nullptr;
    // Without an application object nothing is installed, and the static filter stops later calls
    // from adding a second one.
    if (filter || !qApp) return;
    filter = new TabMovesOn(qApp);
    qApp->installEventFilter(filter);
}
} // namespace MultiLineTab
