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

// The peers of the message window, indexed like its socket elements. Kept for
// the life of the process: the next load of the window keeps entries 0 and 1.
namespace Messaging {
inline QList<PeerEntry> PeerTable;
} // namespace Messaging
