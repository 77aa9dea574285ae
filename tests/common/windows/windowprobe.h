#pragma once
// A loaded window's controls by their object names, as the window tests
// reach them: a test class takes it as a second base with the window's name.
#include "platform/forms.h"
#include "platform/msgbox.h"

#include <QAction>
#include <QString>
#include <QTreeWidget>

#include <utility>

template <class W> class WindowProbe {
public:
    explicit WindowProbe(QString name) : name_(std::move(name)) {}

    W *window() const { return Forms::get<W>(name_); }
    template <class T> T *control(const QString &name) const {
        return window()->template findChild<T *>(name);
    }
    // The window's main list ("ListView1": the lines of an order window).
    QTreeWidget *lines() const { return control<QTreeWidget>(QStringLiteral("ListView1")); }
    // Triggers a toolbar key.
    void key(const QString &name) const { control<QAction>(name)->trigger(); }
    // Unloads the window when it is loaded, answering "否" to its question
    // about unsaved changes.
    void closeWithoutSaving() const {
        if (!window()) return;
        MsgBox::queueAnswer(QMessageBox::No);
        Forms::unload(name_);
    }

private:
    QString name_;
};
