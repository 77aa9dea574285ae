#pragma once
#include <QObject>

#include <functional>

class QAbstractButton;
class QWidget;

// Return confirms and Escape cancels a window with an OK/confirm and a cancel
// button, whether it is a dialog, a top-level window or a child of the main
// window. Keys reach the handler only when the widget with the focus did not
// use them (a multi-line text box keeps its Return); Return on a focused push
// button of the window presses that button, as on a dialog.
class DialogKeys : public QObject {
    Q_OBJECT
public:
    // Either button may be null. A disabled or hidden button is not pressed.
    static DialogKeys *bind(QWidget *window, QAbstractButton *confirm, QAbstractButton *cancel);
    // For windows whose confirm or cancel is not a button (toolbar keys).
    static DialogKeys *bind(QWidget *window, std::function<void()> confirm,
                            std::function<void()> cancel);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit DialogKeys(QWidget *window);

    QWidget *window_;
    std::function<void()> confirm_;
    std::function<void()> cancel_;
};
