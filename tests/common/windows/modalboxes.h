#pragma once
// Answers the program's real modal boxes while a test drives a window: the
// question boxes of MsgBox (shown for real while an object of this class
// lives, instead of being answered from the scripted queue) and the
// self-closing message window frmMsgBox. A timer looks for the active modal
// box every 10 ms, notes its text and answers it, so every answer is given
// inside the box's own modal wait, in the order the program asks.
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QStringList>

class QTimer;

class ModalBoxes : public QObject {
public:
    // Question boxes take the given answers in turn; once they are used up,
    // a box is answered with Cancel (or closed, where it has no Cancel).
    // Message windows are confirmed with their button.
    explicit ModalBoxes(QList<QMessageBox::StandardButton> answers = {});
    ~ModalBoxes() override;

    // The texts of the boxes seen, in order (a message window by its first line).
    const QStringList &seen() const { return seen_; }

private:
    void look();

    QList<QMessageBox::StandardButton> answers_;
    QStringList seen_;
    QTimer *timer_;
    bool wasScripted_;
};
