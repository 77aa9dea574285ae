/*
 * Tests DialogKeys::bind, which lets Return, keypad Enter and Escape inside a window act on its
 * confirm and cancel buttons. Each data row builds a fresh window with a line edit, a multi-line
 * edit and two buttons, and counts the clicks on each button. It then presses one key in the
 * focused child and compares both counts with the row. A second test binds a function instead of
 * buttons, and that function deletes the window while the key press is still being handled.
 */
#include "platform/dialogkeys.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

class TestDialogKeys : public QObject {
    Q_OBJECT
private slots:
    // Return and Enter in a line edit confirm, and Escape cancels. Return on the focused cancel
    // button clicks cancel only. A disabled confirm is never clicked, and other keys click
    // nothing.
    void keysPressTheRightButton_data() {
        QTest::addColumn<QString>("focus"); // which child has the focus
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("confirmEnabled");
        QTest::addColumn<int>("confirms");
        QTest::addColumn<int>("cancels");
        QTest::newRow("return in a box") << "edit" << int(Qt::Key_Return) << true << 1 << 0;
        QTest::newRow("keypad enter") << "edit" << int(Qt::Key_Enter) << true << 1 << 0;
        QTest::newRow("escape in a box") << "edit" << int(Qt::Key_Escape) << true << 0 << 1;
        QTest::newRow("return on the cancel button")
            << "cancel" << int(Qt::Key_Return) << true << 0 << 1;
        QTest::newRow("return, confirm disabled")
            << "edit" << int(Qt::Key_Return) << false << 0 << 0;
        // Return in a multi-line box clicks neither button, so the key stays with the text, while
        // Escape there still cancels.
        QTest::newRow("return in a multi-line box")
            << "memo" << int(Qt::Key_Return) << true << 0 << 0;
        QTest::newRow("escape in a multi-line box")
            << "memo" << int(Qt::Key_Escape) << true << 0 << 1;
        QTest::newRow("other keys") << "edit" << int(Qt::Key_A) << true << 0 << 0;
    }
    void keysPressTheRightButton() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(bool, confirmEnabled);
        QFETCH(int, confirms);
        QFETCH(int, cancels);

        QWidget window;
        auto *edit = new QLineEdit(&window);
        auto *memo = new QPlainTextEdit(&window);
        memo->move(0, 40);
        auto *ok = new QPushButton(QStringLiteral("确定"), &window);
        ok->move(0, 200);
        auto *cancel = new QPushButton(QStringLiteral("取消"), &window);
        cancel->move(100, 200);
        ok->setEnabled(confirmEnabled);
        int confirmed = 0, cancelled = 0;
        connect(ok, &QPushButton::clicked, [&] { ++confirmed; });
        connect(cancel, &QPushButton::clicked, [&] { ++cancelled; });
        DialogKeys::bind(&window, ok, cancel);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Any focus name other than "edit" or "memo" picks the cancel button.
        QWidget *target = focus == "edit"   ? static_cast<QWidget *>(edit)
                          : focus == "memo" ? static_cast<QWidget *>(memo)
                                            : static_cast<QWidget *>(cancel);
        target->setFocus();
        QTest::keyClick(target, Qt::Key(key));
        QCOMPARE(confirmed, confirms);
        QCOMPARE(cancelled, cancels);
    }

    void confirmMayCloseTheWindow() {
        // The window lives on the heap because the confirm function deletes it, along with the
        // edit that received the key. The test passes only if that function ran and nothing used
        // the window after it was gone.
        auto *window = new QWidget;
        auto *edit = new QLineEdit(window);
        bool ran = false;
        // The empty last argument binds no cancel action.
        DialogKeys::bind(window,
                         [&] {
                             ran = true;
                             delete window;
                         },
                         {});
        window->show();
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(ran);
    }
};

QTEST_MAIN(TestDialogKeys)
#include "tst_dialogkeys.moc"
