/*
 * Runs actions on named modal windows by chaining single-shot timers. Each timer checks the active
 * modal widget, then either runs the action or schedules the next try.
 */
#include "modalanswer.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace ModalAnswer {
namespace {
// cancelAll increments this value. Each timer captures the value it was created under and does
// nothing once the value no longer matches, which drops every pending chain at once.
int generation = 0;

void poll(const QString &name, std::function<void(QWidget *)> act, bool *done, int triesLeft) {
    QTimer::singleShot(10, qApp,
                       [name, act = std::move(act), done, triesLeft, gen = generation]() mutable {
                           if (gen != generation) return;
                           QWidget *modal = QApplication::activeModalWidget();
                           if (modal && modal->objectName() == name && modal->isVisible()) {
                               if (done) *done = true;
                               act(modal);
                               return;
                           }
                           // Each retry uses up one try. Starting from 500 tries at 10 ms each, a
                           // chain gives up after about 5 s without running act.
                           if (triesLeft > 0) poll(name, std::move(act), done, triesLeft - 1);
                       });
}
} // namespace

void when(const QString &name, std::function<void(QWidget *)> act, bool *done) {
    if (done) *done = false;
    poll(name, std::move(act), done, 500);
}

void cancelAll() {
    ++generation;
}
} // namespace ModalAnswer
