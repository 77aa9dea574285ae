#pragma once
#include "plainform.h"

class QTimer;

// The message window "消息": a separate window whose load does not show it.
class frmPeer : public PlainForm {
    Q_OBJECT
public:
    frmPeer();
    QTimer *Timer3;
};

// The message history "消息查询", a child window; its load also loads frmPeer.
class frmXIXI : public PlainForm {
    Q_OBJECT
public:
    frmXIXI();
    void Form_Load() override;
};

void registerMessagingForms();
