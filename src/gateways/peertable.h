#pragma once
#include <QList>
#include <QString>

// One member the message window talks to, by socket element index.
struct PeerEntry {
    qint32 id = 0;   // portal id (the target: the partner; accepted: the last sender id)
    QString qiye;    // name; an entry without one is not listed
    QString ipurl;   // host to connect to
    qint32 port = 0; // port to connect to
    bool online = false;
};
