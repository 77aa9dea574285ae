// The window registry: windows built from what their opener hands over are
// opened through their class, so that a wrong argument does not compile, and
// a menu that names a window it cannot open says so instead of opening
// nothing in silence.
#include "app/mdifrmmain.h"
#include "lookup/detailwindow.h"
#include "modalboxes.h"
#include "orders/frmgohu_xs.h"
#include "plainform.h"
#include "platform/forms.h"
#include "testenv.h"

#include <QAction>
#include <QTest>

namespace {
// A window whose caption comes from its opener; a later opening leaves it.
class CaptionForm : public PlainForm {
    Q_OBJECT
public:
    struct Opening {
        QString text = QStringLiteral("默认");
    };
    explicit CaptionForm(const Opening &opening) : PlainForm(opening.text, false, false) {}
};

// A window that takes a later opening while it is loaded.
class RetitledForm : public PlainForm {
    Q_OBJECT
public:
    struct Opening {
        QString text;
    };
    explicit RetitledForm(const Opening &opening) : PlainForm(opening.text, false, false) {}
    void reopen(const Opening &opening) { setWindowTitle(opening.text); }
};

// A window registered only under a menu's name, built from its opener's arguments.
class NeedsOpenerForm : public CaptionForm {
    Q_OBJECT
public:
    using CaptionForm::CaptionForm;
};

// Whether window class T can be opened with an argument of type A.
template <class T, class A>
concept Openable = requires(const A &args) {
    Forms::open<T>(args);
};
template <class T, class A>
concept OpenableByName = requires(const A &args) {
    Forms::load<T>(QString(), args);
};

// An order window takes an order, a detail window a record: each the other's
// argument does not compile, nor does a window without arguments.
static_assert(Openable<FrmGOHU_XS, OrderWindow::Opening>);
static_assert(!Openable<FrmGOHU_XS, DetailWindow::Opening>);
static_assert(!Openable<FrmGOHU_XS, qint64>);
static_assert(OpenableByName<DetailWindow, DetailWindow::Opening>);
static_assert(!OpenableByName<DetailWindow, OrderWindow::Opening>);
static_assert(!Openable<PlainForm, OrderWindow::Opening>);

const QString Caption = QStringLiteral("CaptionForm");
} // namespace

class TestForms : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        TestEnv::init();
        Forms::registerForm<CaptionForm>(
            Caption, [](const CaptionForm::Opening &o) { return new CaptionForm(o); });
        Forms::registerForm<RetitledForm>(
            QStringLiteral("RetitledForm"),
            [](const RetitledForm::Opening &o) { return new RetitledForm(o); });
    }
    void init() { TestEnv::resetState(); }
    void cleanup() { TestEnv::unloadForms(); }

    // The arguments reach the window's constructor and the registered name
    // is its object name; a loaded window keeps what it was built from,
    // unless its class takes a later opening.
    void windowsBuiltFromArguments() {
        CaptionForm *first = Forms::load<CaptionForm>({QStringLiteral("订单 7")});
        QVERIFY(first);
        QCOMPARE(first->objectName(), Caption);
        QCOMPARE(first->windowTitle(), QStringLiteral("订单 7"));
        QVERIFY(!first->isVisible());
        QCOMPARE(Forms::open<CaptionForm>({QStringLiteral("订单 8")}), first);
        QCOMPARE(first->windowTitle(), QStringLiteral("订单 7"));
        QVERIFY(first->isVisible());
        QCOMPARE(Forms::get(Caption), first);

        RetitledForm *retitled = Forms::load<RetitledForm>({QStringLiteral("甲")});
        QVERIFY(retitled);
        QCOMPARE(Forms::load<RetitledForm>({QStringLiteral("乙")}), retitled);
        QCOMPARE(retitled->windowTitle(), QStringLiteral("乙"));
        // A window with the role its caller relies on is found through it.
        QCOMPARE(Forms::roleOf<FormBase>(first), first);
        QCOMPARE(Forms::roleOf<FormBase>(nullptr), nullptr);
    }

    // A menu item whose window is built only from its opener's arguments, or
    // names no window at all, opens nothing and says so in a real message
    // box; a window already open is shown as it is.
    void menuNamesAWindowItCannotOpen_data() {
        QTest::addColumn<bool>("registered");
        QTest::newRow("built from arguments") << true;
        QTest::newRow("not registered") << false;
    }
    void menuNamesAWindowItCannotOpen() {
        QFETCH(bool, registered);
        const QString name = registered ? QStringLiteral("Calculator") : QStringLiteral("Nowhere");
        // The menu's calculator item opens a window that needs its opener.
        Forms::registerForm<NeedsOpenerForm>(
            QStringLiteral("Calculator"),
            [](const NeedsOpenerForm::Opening &o) { return new NeedsOpenerForm(o); });
        MDIFrmMAIN main;
        main.show();
        QTest::ignoreMessage(
            QtCriticalMsg,
            QRegularExpression(QStringLiteral("window %1 cannot be opened").arg(name)));
        {
            ModalBoxes boxes;
            if (registered)
                main.menuItem(QStringLiteral("mnuCalc"))->trigger();
            else
                QVERIFY(!Forms::show(name));
            QCOMPARE(boxes.seen(), QStringList{QStringLiteral("无法打开窗口“%1”。").arg(name)});
        }
        QVERIFY(!Forms::isLoaded(name));
        if (!registered) return;
        // Once its opener opened it, the item brings it back.
        FormBase *opened = Forms::load<NeedsOpenerForm>({});
        QVERIFY(opened);
        main.menuItem(QStringLiteral("mnuCalc"))->trigger();
        QVERIFY(opened->isVisible());
    }

    // A class opened under a name registered for another class or opening
    // opens nothing, with the same word to the user.
    void nameOfAnotherClass() {
        QTest::ignoreMessage(
            QtCriticalMsg,
            QRegularExpression(QStringLiteral("window %1 cannot be opened").arg(Caption)));
        ModalBoxes boxes;
        QVERIFY(!Forms::open<DetailWindow>(Caption, {7}));
        QCOMPARE(boxes.seen(), QStringList{QStringLiteral("无法打开窗口“%1”。").arg(Caption)});
        QVERIFY(!Forms::isLoaded(Caption));
    }
};

QTEST_MAIN(TestForms)
#include "tst_forms.moc"
