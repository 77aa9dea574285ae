// The columns of the pickers' and the goods search's lists fit their window
// at its default size: every shown column is in view, nothing to scroll
// sideways, also once the rows need a vertical scroll bar; a picker that can
// be resized takes its columns along.
#include "base/config.h"
#include "base/session.h"
#include "emulatorfixture.h"
#include "lookup/frmgetximu.h"
#include "lookup/frmselect.h"
#include "onlineclient.h"
#include "platform/forms.h"
#include "platform/twips.h"
#include "sessionwriter.h"
#include "testenv.h"
#include "ui/pickercall.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {
// Empty when every shown column of list lies inside its viewport and the
// columns take up (nearly) the whole of it; else what is wrong.
QString fitFault(const QTreeWidget *list) {
    const QHeaderView *header = list->header();
    const int width = list->viewport()->width();
    int right = 0;
    for (int c = 0; c < list->columnCount(); ++c) {
        if (list->isColumnHidden(c)) continue;
        const int edge = header->sectionPosition(c) + header->sectionSize(c);
        if (edge > width)
            return QStringLiteral("column %1 ends at %2 of %3").arg(c).arg(edge).arg(width);
        if (header->sectionSize(c) <= 0) return QStringLiteral("column %1 is empty").arg(c);
        right = std::max(right, edge);
    }
    if (right < width * 9 / 10)
        return QStringLiteral("the columns end at %1 of %2").arg(right).arg(width);
    if (list->horizontalScrollBar()->maximum() > 0)
        return QStringLiteral("scrolls sideways by %1").arg(list->horizontalScrollBar()->maximum());
    return QString();
}

QTreeWidget *listOf(QWidget *w) {
    return w->findChild<QTreeWidget *>(QStringLiteral("ListView1"));
}
} // namespace

class TestColumnsFit : public QObject {
    Q_OBJECT
    std::unique_ptr<EmulatorFixture> portal_;
    static constexpr int Supplier = 98;

private slots:
    void initTestCase() {
        TestEnv::init();
        portal_ = std::make_unique<EmulatorFixture>();
        QVERIFY2(portal_->isRunning(), qPrintable(portal_->error()));
        // Lists longer than their window: brands, firms, and goods of one
        // supplier with long names.
        for (int k = 0; k < 40; ++k) {
            QVERIFY(portal_->exec("INSERT INTO mumu (id, ximu, noth) VALUES (?, ?, 1)",
                                  {9800 + k, QStringLiteral("列宽品牌%1").arg(k)}));
            QVERIFY(portal_->exec(
                "INSERT INTO ximu (id, qiye_id, qiye, ximu, lebi, jigex, zhko, gesh, ximu_bh, "
                "ximu_no, noth) VALUES (?, ?, '列宽', ?, '文学', 12.5, '八折', 6, 'BH', 'NO', 1)",
                {9800 + k, Supplier, QStringLiteral("一本书名相当长的商品第%1号").arg(k)}));
            QVERIFY(portal_->exec("INSERT INTO qyxx (id, qiye, dizh) VALUES (?, ?, '列宽路')",
                                  {9800 + k, QStringLiteral("列宽企业%1").arg(k)}));
        }
    }
    void init() {
        TestEnv::resetState();
        OnlineClient::connect(*portal_);
        testSession().OwnTradeId = 3;
        testSession().OwnTradeName = QStringLiteral("图书出版");
        Config::PageSize = 100;
    }
    void cleanup() { TestEnv::unloadForms(); }

    void pickers_data() {
        QTest::addColumn<QString>("picker");
        QTest::newRow("provinces") << "frmGetSHEN";
        QTest::newRow("areas") << "frmGetAREA";
        QTest::newRow("trades") << "frmGetHAYE";
        QTest::newRow("brands") << "frmGetMUMU";
        QTest::newRow("manufacturers") << "frmGetCYXX";
        QTest::newRow("attribute values") << "frmGetSHXI";
        QTest::newRow("supplier goods") << "frmGetXIMU";
    }
    void pickers() {
        QFETCH(QString, picker);
        QWidget *w = picker == u"frmGetXIMU" ? frmGetXIMU::open(Supplier) : Forms::load(picker);
        QVERIFY(w);
        if (auto *areas = dynamic_cast<AreaList *>(w)) areas->listAreasOf(1);
        if (auto *attributes = dynamic_cast<AttributeList *>(w)) attributes->listAttributeSet(0);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTreeWidget *list = listOf(w);
        QVERIFY(list->topLevelItemCount() > 0);
        QCoreApplication::processEvents();
        QVERIFY2(fitFault(list).isEmpty(), qPrintable(fitFault(list)));
    }

    // The supplier goods picker opens at its designed size, with every goods
    // column in view; a wider window widens them, a narrower one narrows them.
    void supplierGoodsFollowTheWindow() {
        frmGetXIMU *w = frmGetXIMU::open(Supplier);
        QVERIFY(w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(w->size(), QSize(Twips::toPx(9600), Twips::toPx(6915)));
        QTreeWidget *list = w->ListView1;
        QVERIFY(list->isColumnHidden(frmGetXIMU::Pieces));
        const int name = list->columnWidth(frmGetXIMU::Name);
        for (int width : {w->width() + 300, w->width() - 150}) {
            w->resize(width, w->height());
            QCoreApplication::processEvents();
            QVERIFY2(fitFault(list).isEmpty(), qPrintable(fitFault(list)));
            QVERIFY(list->isColumnHidden(frmGetXIMU::Pieces));
        }
        QVERIFY(list->columnWidth(frmGetXIMU::Name) < name);
        // The name keeps its designed share: the widest column.
        for (int c = 1; c < list->columnCount(); ++c)
            QVERIFY(list->columnWidth(c) < list->columnWidth(frmGetXIMU::Name));
    }

    // The firm and brand lists of the goods search fill their tab.
    void goodsSearchFirmAndBrandLists() {
        auto *w = qobject_cast<FrmSelect *>(Forms::load("FrmSelect"));
        QVERIFY(w);
        QCoreApplication::processEvents();
        w->SSTab1->setCurrentIndex(2);
        w->TxtField2.at(0)->setText(QStringLiteral("列宽"));
        w->Command2->click();
        w->SSTab1->setCurrentIndex(3);
        w->TxtField3.at(0)->setText(QStringLiteral("列宽"));
        w->Command3->click();
        for (QTreeWidget *list : {w->ListView2, w->ListView3}) {
            w->SSTab1->setCurrentWidget(list->parentWidget());
            QCoreApplication::processEvents();
            QVERIFY(list->topLevelItemCount() > 0);
            QVERIFY2(list->verticalScrollBar()->isVisibleTo(list),
                     qPrintable(QStringLiteral("%1 rows, %2 high")
                                    .arg(list->topLevelItemCount())
                                    .arg(list->viewport()->height())));
            QVERIFY2(fitFault(list).isEmpty(), qPrintable(fitFault(list)));
        }
    }
};

QTEST_MAIN(TestColumnsFit)
#include "tst_columnsfit.moc"
