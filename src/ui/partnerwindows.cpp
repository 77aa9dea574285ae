#include "ui/partnerwindows.h"

#include "platform/formbase.h"
#include "platform/forms.h"

namespace {
PartnerWindows::NewOrderOpener &newOrderOpener() {
    static PartnerWindows::NewOrderOpener opener;
    return opener;
}
} // namespace

namespace PartnerWindows {
FormBase *showMessageWindow(qint32 firmId) {
    FormBase *window = Forms::load(QStringLiteral("frmPeer"));
    if (!window) return nullptr;
    // Set before the show: the activation the show brings looks the partner up.
    if (auto *messenger = Forms::roleOf<PartnerMessenger>(window)) messenger->setPartner(firmId);
    window->showModeless();
    return window;
}

void setNewPurchaseOrderOpener(NewOrderOpener opener) {
    newOrderOpener() = std::move(opener);
}

FormBase *showNewPurchaseOrder(const PartnerFirm &supplier) {
    return newOrderOpener() ? newOrderOpener()(supplier) : nullptr;
}
} // namespace PartnerWindows
