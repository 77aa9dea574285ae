#pragma once
// Reads of goods and wide goods to read, for the tests of what reads cost the
// emulator.
#include "emulatorfixture.h"

#include <QString>

namespace GoodsReads {
inline const QString FieldPath = QStringLiteral("_vti_product/_vti_detail_field_s.asp");

// The field read of goods: `fields` of the rows that match `condition`.
inline QString fieldRead(const QString &fields, const QString &condition) {
    return FieldPath + u'?' +
           EmulatorFixture::query(
               {{"STABLE", "XIMU"}, {"STRDATA", fields}, {"STOTHER", condition}});
}

// Goods of firm 1 named `name`, each with a text of `textBytes` bytes.
inline bool addGoodsWithText(const EmulatorFixture &emu, const QString &name, int count,
                             int textBytes, int firstId) {
    return emu.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
                                   "WHERE i < ?) INSERT INTO ximu (id, qiye_id, ximu, jish, noth) "
                                   "SELECT ? + i, 1, ?, printf('%.*c', ?, 'x'), 1 FROM n"),
                    {count - 1, firstId, name, textBytes});
}
} // namespace GoodsReads
