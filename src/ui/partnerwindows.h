#pragma once
// Windows that are opened for a partner firm by windows beside or below their
// own library: the goods search starts a purchase order, the order and order
// query windows call the message window. The window implements its role here;
// the opener reaches it through the role, never by its controls.
#include <QString>

#include <functional>

class FormBase;

// A partner firm as a window hands it to the next: its portal id (0: none)
// and its name as the opener shows it.
struct PartnerFirm {
    qint32 id = 0;
    QString name;
    bool operator==(const PartnerFirm &) const = default;
};

// The message window: the member it looks up and calls each time it becomes
// active.
class PartnerMessenger {
public:
    virtual ~PartnerMessenger() = default;
    virtual void setPartner(qint32 firmId) = 0;
    virtual qint32 partner() const = 0;
};

namespace PartnerWindows {
// Shows the message window without a modal wait (loading it when needed),
// talking to firmId; nullptr when the program has no message window.
FormBase *showMessageWindow(qint32 firmId);

// Opens the purchase order window on a new order whose supplier is supplier
// and shows it without a modal wait; an open purchase order window keeps its
// order and is only brought forward. The orders library installs the opener
// with its windows; without it nothing opens.
using NewOrderOpener = std::function<FormBase *(const PartnerFirm &supplier)>;
void setNewPurchaseOrderOpener(NewOrderOpener opener);
FormBase *showNewPurchaseOrder(const PartnerFirm &supplier);
} // namespace PartnerWindows
