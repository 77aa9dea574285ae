// The splash/about window and the self-closing message window.
#include "forms.h"
#include "frmmsgbox.h"
#include "globals.h"
#include "testenv.h"
#include "tray.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class TestSplashMsgBox : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::init(); }
    void init() { TestEnv::resetState(); }
    void cleanup() {
        for (const QString &name : Forms::loadedNames())
            Forms::unload(name);
    }

    void splashShowsLevel_data() {
        QTest::addColumn<int>("firmId");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("text");
        QTest::newRow("nobody") << 0 << 2 << QString();
        QTest::newRow("free") << 5 << 0 << QStringLiteral("免费用户");
        QTest::newRow("regular") << 5 << 1 << QStringLiteral("正式用户");
        QTest::newRow("vip") << 5 << 2 << QStringLiteral("VIP用户");
        QTest::newRow("unknown level") << 5 << 9 << QString();
    }
    void splashShowsLevel() {
        QFETCH(int, firmId);
        QFETCH(int, level);
        QFETCH(QString, text);
        Member::OwnFirmId = firmId;
        Member::MemberLevel = level;
        FormBase *splash = Forms::show("frmSplash");
        QVERIFY(splash->isVisible());
        QCOMPARE(splash->findChild<QLabel *>("LabelZhce")->text(), text);
        QCOMPARE(splash->findChild<QLabel *>("lblProductName")->text(),
                 QStringLiteral("凯瑞达电子商务"));
        QCOMPARE(splash->findChild<QLabel *>("lblVersion")->text(), QStringLiteral("版本 3.0.49"));
    }

    void splashClosesOnlyOnItsSurface() {
        FormBase *splash = Forms::show("frmSplash");
        QTest::mouseClick(splash->findChild<QLabel *>("lblProductName"), Qt::LeftButton);
        QVERIFY(Forms::isLoaded("frmSplash"));
        QTest::mouseClick(splash, Qt::RightButton, {}, QPoint(470, 290));
        QVERIFY(!Forms::isLoaded("frmSplash"));
    }

    void messageBoxClosesItself() {
        TrayAdd();
        QElapsedTimer clock;
        clock.start();
        frmMsgBox::showMessage(QStringLiteral("网络连接失败！！！"));
        QVERIFY(!Forms::isLoaded("frmMsgBox"));
        QVERIFY(clock.elapsed() >= 1500);
        // The caller protocol puts the tray into its waiting state.
        QCOMPARE(TrayState::instance().picture(), TrayState::Waiting);
    }

    void messageBoxButtonAndCaption() {
        auto *box = qobject_cast<frmMsgBox *>(Forms::load("frmMsgBox"));
        QCOMPARE(box->windowTitle(), QStringLiteral("凯瑞达电子商务版本 3.0.49"));
        box->Label1->setText("a");
        QTimer::singleShot(50, box->cmdOK, &QPushButton::click);
        box->showModal();
        QVERIFY(!Forms::isLoaded("frmMsgBox"));
    }
};

QTEST_MAIN(TestSplashMsgBox)
#include "tst_splash_msgbox.moc"
