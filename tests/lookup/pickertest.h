#pragma once
// What the picker tests share: a small caller window with a target box and
// picker flags, presses on rows of a picker's list, and the parameters of
// the requests it sent.
#include "platform/formbase.h"
#include "platform/forms.h"
#include "ui/keyedlist.h"
#include "ui/pickercall.h"
#include "requestlog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

// A caller as the record windows are: a target box, its flags, and the
// unload of the pickers it has flagged.
class TestCaller : public FormBase {
public:
    TestCaller() {
        txtTarget = new QLineEdit(this);
        txtTarget->setObjectName(QStringLiteral("txtTarget"));
        connect(txtTarget, &QLineEdit::textChanged, this, [this] { ++changes; });
    }
    void Form_Unload() override { flags.unloadFlagged(); }

    QLineEdit *txtTarget;
    PickerFlags flags;
    int changes = 0;

    static TestCaller *open() {
        static bool registered = false;
        if (!registered) {
            Forms::registerForm(QStringLiteral("TestCaller"), [] { return new TestCaller; });
            registered = true;
        }
        return static_cast<TestCaller *>(Forms::load(QStringLiteral("TestCaller")));
    }
};

namespace PickerTest {
inline QTreeWidget *list(QWidget *picker, const char *name = "ListView1") {
    return picker->findChild<QTreeWidget *>(QString::fromLatin1(name));
}
inline QStringList texts(const QTreeWidget *list) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0);
    return out;
}
inline QStringList keys(const QTreeWidget *list) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << KeyedList::key(list->topLevelItem(i));
    return out;
}
// A press (and release) on the item, with the given mouse button.
inline void press(QTreeWidget *list, QTreeWidgetItem *item,
                  Qt::MouseButton button = Qt::LeftButton) {
    list->scrollToItem(item);
    const QPoint at = list->visualItemRect(item).center();
    QTest::mouseClick(list->viewport(), button, {}, at);
}
// A press below the last row.
inline void pressEmpty(QTreeWidget *list) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(10, list->viewport()->height() - 3));
}
inline void click(QWidget *picker, const char *button) {
    picker->findChild<QPushButton *>(QString::fromLatin1(button))->click();
}
inline QString box(QWidget *picker, const QString &name) {
    return picker->findChild<QLineEdit *>(name)->text();
}
// The parameters of a request in order: name, value, name, value, ...
inline QStringList sent(const RequestLogEntry &entry) {
    QStringList out;
    for (const auto &p : entry.params)
        out << p.first << p.second;
    return out;
}
} // namespace PickerTest
