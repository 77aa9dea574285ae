#pragma once
// Answers modal windows of the program (pickers, message windows) from a
// timer: the test arranges what to do before the call that shows the window
// modally, and the action runs inside the window's modal wait.
#include <QString>

#include <functional>

class QWidget;

namespace ModalAnswer {
// Runs act on the active modal window named name as soon as it is up
// (polled every 10 ms for up to 5 s); does nothing when it never comes.
// *done (when given) is set true once act has run.
void when(const QString &name, std::function<void(QWidget *window)> act, bool *done = nullptr);
// Drops every action still waiting for its window (a test's cleanup).
void cancelAll();
} // namespace ModalAnswer
