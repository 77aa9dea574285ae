#pragma once
// The member's orders of one kind on the portal and its partners in them:
// the order list of a search or of one partner, newest first, and the list of
// partners. Shows nothing: a failed read comes back as a value.
#include "gateways/result.h"

#include <QDate>
#include <QList>
#include <QString>

class OrderQueryGateway {
public:
    // Which orders a query lists and which side of them the member is on.
    enum class Kind {
        Purchase, // business orders the member placed (member = customer)
        Sales,    // business orders placed with the member (member = supplier)
        Consumer, // consumer orders placed with the member's firm
    };

    // A row of the order list.
    struct OrderRow {
        QString key; // "12 ID"
        QString number, date, partner, partnerId;
        bool flag = false; // received (purchase) or shipped (sales, consumer)
    };
    // A row of the partner list.
    struct PartnerRow {
        QString key; // "7 ID"
        QString name;
    };
    // The rows of an answer up to the first repeated key: complete is false
    // when a repeated key ended them.
    template <class Row> struct Rows {
        QList<Row> rows;
        bool complete = true;
    };

    // The member's orders between two order dates (both included); a partner
    // key other than "0" narrows them to that partner, a partner text to
    // partners whose name holds it.
    static Gateway::Result<Rows<OrderRow>> search(Kind kind, qint64 ownFirmId, const QDate &from,
                                                  const QDate &to, const QString &partnerKey,
                                                  const QString &partnerText);
    // Every order of the member with partner `partnerId`.
    static Gateway::Result<Rows<OrderRow>> withPartner(Kind kind, qint64 ownFirmId,
                                                       qint64 partnerId);

    // The member's partners in orders of the kind.
    static Gateway::Result<Rows<PartnerRow>> partners(Kind kind, qint64 ownFirmId);
};
