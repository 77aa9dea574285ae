#pragma once
#include <QDateTime>
#include <QString>

#include <memory>

// The local message table XIXI as the message window writes it: one row per
// message sent or received. A failing open or write is reported by the
// result only; the window shows the message all the same.
class MessageHistory {
public:
    struct Row {
        qint32 receiverId = 0; // QYXX_ID
        QString receiver;      // QYXX
        qint32 senderId = 0;   // USER_ID
        QString sender;        // USERNAME
        QDateTime time;        // invalid: the table's default (now)
        QString content;
    };

    // The longest content a row keeps, characters; what is beyond is not
    // stored. Far above any real message (a text from a peer is bounded to
    // PeerProtocol::MaxTextBytes already); it keeps a pasted or relayed
    // giant from filling DATA.MDB.
    static constexpr qsizetype MaxContent = 256 * 1024;
    // Rows the record set holds in memory after adding them, at most.
    static constexpr int MaxHeldRows = 32;

    MessageHistory();
    ~MessageHistory();
    bool open();
    bool isOpen() const;
    bool append(const Row &row);
    // How many rows hold exactly this message (a relayed message fetched
    // again); -1 when the table cannot be read.
    int count(const Row &row);

private:
    struct Table; // the open connection and the record set rows are added to
    std::unique_ptr<Table> table_;
};
