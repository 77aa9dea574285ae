// The print key of the business order windows: save unsaved changes, fetch
// both firms' details and show the order form over the local copy.
#include "orders/orderwindow.h"

#include "localdb/getdata.h"
#include "base/session.h"
#include "platform/msgbox.h"
#include "net/portalread.h"
#include "net/portalrequests.h"
#include "platform/reportdocument.h"
#include "localdb/reportsource.h"
#include "ui/tag.h"

#include <QLabel>
#include <QLineEdit>

namespace {
// The eight details of a firm; an empty field prints as one blank.
QStringList firmInfo(const QString &firmId) {
    QStringList info(8);
    const QString address = PortalRequest::fieldQuery(
        PortalRequest::Folder::Product, QStringLiteral("QYXX"),
        QStringLiteral("qiye,dizh,yobi,dihu,lixi,khyh,yhzh,shha,"), QStringLiteral("id=") + firmId);
    PortalRead::rows(address, 8, [&](const QStringList &cells) {
        for (int i = 0; i < 8; ++i)
            info[i] = cells.value(i).isEmpty() ? QStringLiteral(" ") : cells.value(i);
    });
    return info;
}
} // namespace

void OrderWindow::printOrder() {
    if (Dirty) {
        const bool stored = SaveOrder();
        reportSave(stored);
        if (!stored) return;
    }
    // The window's own order: another window may have changed the process-wide one.
    const qint64 id = orderId();
    if (id == 0) {
        MsgBox::show(QStringLiteral("订单未保存"));
        return;
    }
    const bool buyer = config_.side == OrderRecords::OrderSide::Buyer;
    const QStringList supplier =
        firmInfo(buyer ? Tag::of(txtFields[2]) : QString::number(session().OwnFirmId));
    const QStringList customer =
        firmInfo(buyer ? QString::number(session().OwnFirmId) : Tag::of(txtFields[3]));

    // The firm texts are bound values of the command, never part of its text.
    static const char *const columns[] = {"GSMC", "GSDZ", "GSYB", "GSDH", "GSLX", "GSKH",
                                          "GSZH", "GSSH", "KHMC", "KHDZ", "KHYB", "KHDH",
                                          "KHLX", "KHKH", "KHZH", "KHSH"};
    QString select = QStringLiteral("SELECT GOHU.*");
    LocalDb::ShapeCommand command;
    for (int i = 0; i < 16; ++i) {
        select += QStringLiteral(", ? AS ") + QString::fromLatin1(columns[i]);
        command.params << (i < 8 ? supplier[i] : customer[i - 8]);
    }
    command.alias = QStringLiteral("Cmd_Gohu");
    command.sql = select + QStringLiteral(" FROM GOHU WHERE R_ID=?");
    command.params << id;
    LocalDb::ShapeCommand lines;
    lines.alias = QStringLiteral("Cmd_goku");
    lines.sql = QStringLiteral("SELECT * FROM GOKU WHERE R_ID=?");
    lines.params = {id};
    lines.relations = {{QStringLiteral("ID"), QStringLiteral("GOHU_ID")}};
    command.children.push_back(lines);

    GetData db;
    Report::Document &report = Report::get(QStringLiteral("rptGOHU"));
    report.setDataSource(LocalDb::reportData(db.GetCmdGohu(command)));
    report.show();
}
