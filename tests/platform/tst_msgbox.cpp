// Real message boxes: a box whose window goes away while it waits for an
// answer goes with it and answers its escape button.
#include "platform/msgbox.h"
#include "testenv.h"

#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

class TestMsgBox : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        TestEnv::init();
        MsgBox::setScripted(false);
    }

    void parentGoesWhileTheBoxWaits_data() {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("answer");
        QTest::newRow("OK only") << int(QMessageBox::Ok) << int(QMessageBox::Ok);
        QTest::newRow("yes, no, cancel")
            << int(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)
            << int(QMessageBox::Cancel);
        QTest::newRow("yes, no") << int(QMessageBox::Yes | QMessageBox::No) << int(QMessageBox::No);
    }
    void parentGoesWhileTheBoxWaits() {
        QFETCH(int, buttons);
        QFETCH(int, answer);
        QPointer<QWidget> window = new QWidget;
        window->show();
        // A window that closes itself on a timer, as the message window does.
        QTimer::singleShot(100, window, [&window] { window->deleteLater(); });
        const auto given = MsgBox::show(QStringLiteral("数据尚未保存，是否保存"),
                                        QMessageBox::StandardButtons(buttons), QString(),
                                        QMessageBox::NoIcon, window);
        QVERIFY(!window);
        QCOMPARE(int(given), answer);
    }
};

QTEST_MAIN(TestMsgBox)
#include "tst_msgbox.moc"
