#include "frminternet.h"

#include "settingsstore.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

FrmINTERNET::FrmINTERNET() {
    setWindowTitle(QStringLiteral("网络设置"));
    auto *layout = new QVBoxLayout(this);
    TextWebServer = new QLineEdit(QStringLiteral("127.0.0.1:8080"), this);
    TextWebServer->setObjectName(QStringLiteral("TextWebServer"));
    Command3 = new QPushButton(QStringLiteral("确认"), this);
    Command3->setObjectName(QStringLiteral("Command3"));
    Command4 = new QPushButton(QStringLiteral("取消"), this);
    Command4->setObjectName(QStringLiteral("Command4"));
    layout->addWidget(TextWebServer);
    layout->addWidget(Command3);
    layout->addWidget(Command4);
    connect(Command3, &QPushButton::clicked, this, [this] {
        save();
        unloadMe();
    });
    connect(Command4, &QPushButton::clicked, this, [this] { unloadMe(); });
}

void FrmINTERNET::Form_Load() {
    const QString server = SettingsStore::get(QStringLiteral("WebServer"));
    if (!server.isEmpty())
        TextWebServer->setText(server);
}

void FrmINTERNET::Form_Unload() {
    if (SettingsStore::get(QStringLiteral("WebServer")).isEmpty())
        save();
}

void FrmINTERNET::save() { SettingsStore::set(QStringLiteral("WebServer"), TextWebServer->text()); }
