#pragma once
#include <QString>

// Connection check and dial-up entry.
bool CheckConnection();
QString GetDefaultDialup();
// Starts the configured dial command for a dial-up entry (detached).
void StartDialup(const QString &entry);
