/*
 * Inserts one message row into the XIXI table of an SQLite file, through a connection that each
 * call opens, uses and removes again under the same fixed name.
 */
#pragma once
// Rows written straight into a DATA.MDB's XIXI table, for tests of the
// message history.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QTest>
#include <QVariantList>

namespace MessagingTest {
inline void addXixiRow(const QString &path, int receiverId, const QString &receiver, int senderId,
                       const QString &sender, const QString &time, const QString &content) {
    const QString name = QStringLiteral("xixi-fill");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        q.prepare("INSERT INTO XIXI (QYXX_ID, QYXX, USER_ID, USERNAME, dtime, content) "
                  "VALUES (?, ?, ?, ?, ?, ?)");
        // Bound in the order of the column list: receiverId to QYXX_ID, receiver to QYXX, senderId
        // to USER_ID, sender to USERNAME, then time and content.
        for (const QVariant &v :
             QVariantList{receiverId, receiver, senderId, sender, time, content})
            q.addBindValue(v);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        db.close();
    }
    // Removed only after the block has ended, so that no QSqlDatabase or QSqlQuery for the
    // connection is still alive; Qt warns that a connection is still in use otherwise.
    QSqlDatabase::removeDatabase(name);
}
} // namespace MessagingTest
