/*
 * Writes message rows to XIXI through one record set that stays open across calls. open makes the
 * connection once and selects no stored rows, so append only adds one row per message to that
 * record set. append needs a successful open first and reports any database error through its bool
 * result. count runs its own query on a separate connection.
 */
#include "gateways/messagehistory.h"

#include "localdb/getdata.h"

struct MessageHistory::Table {
    GetData db;
    LocalDb::RecordSetPtr XixiRecords;
};

MessageHistory::MessageHistory() = default;
MessageHistory::~MessageHistory() = default;

bool MessageHistory::isOpen() const {
    return table_ && table_->XixiRecords;
}

bool MessageHistory::open() {
    try {
        // The connection is made once and kept; a later open only replaces the record set.
        if (!table_) table_ = std::make_unique<Table>();
        // Only appended to: no stored row needs to be read.
        table_->XixiRecords = table_->db.GetXIXI(QStringLiteral("SELECT * FROM XIXI WHERE id < 0"));
        return true;
    } catch (const LocalDb::DbError &) {
        // On failure the record set is dropped, so isOpen turns false while the connection stays
        // for another open.
        if (table_) table_->XixiRecords.reset();
        return false;
    }
}

bool MessageHistory::append(const Row &row) {
    if (!isOpen()) return false;
    const LocalDb::RecordSetPtr &XixiRecords = table_->XixiRecords;
    try {
        XixiRecords->addNew();
        XixiRecords->setValue(QStringLiteral("qyxx_id"), row.receiverId);
        XixiRecords->setValue(QStringLiteral("user_id"), row.senderId);
        XixiRecords->setValue(QStringLiteral("qyxx"), row.receiver);
        XixiRecords->setValue(QStringLiteral("UserName"), row.sender);
        // An invalid time leaves dtime unset, so the table's default applies.
        if (row.time.isValid()) XixiRecords->setValue(QStringLiteral("dtime"), row.time);
        // count cuts content to the same length, so a message stored in shortened form still
        // matches.
        XixiRecords->setValue(QStringLiteral("content"), row.content.left(MaxContent));
        XixiRecords->update();
        // The record set holds every row it added: a fresh one now and then
        // keeps a long session's memory bounded (the rows are in the table).
        if (XixiRecords->recordCount() >= MaxHeldRows) open();
        return true;
    } catch (const LocalDb::DbError &) {
        try {
            // The pending new row is cancelled. An error from the cancel itself is swallowed,
            // because false is returned either way.
            XixiRecords->cancelUpdate();
        } catch (const LocalDb::DbError &) {
        }
        return false;
    }
}

int MessageHistory::count(const Row &row) {
    // The result is -1 until open has created the table state, even though the lookup below uses
    // its own GetData.
    if (!table_) return -1;
    try {
        GetData lookup;
        const auto rs = lookup.GetXIXI(
            QStringLiteral("SELECT id FROM XIXI WHERE QYXX_ID = ? AND USER_ID = ? AND dtime = ? "
                           "AND content = ?"),
            {row.receiverId, row.senderId, row.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
             row.content.left(MaxContent)});
        return rs->recordCount();
    } catch (const LocalDb::DbError &) {
        return -1;
    }
}
