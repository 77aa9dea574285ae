#pragma once
// The member's catalogue records on the portal: goods, brands, pictures and
// services. One class, told by its family which portal table it reads and
// saves, which cells a record has, which values a save sends and which local
// table (DATA.MDB) keeps a copy of a saved record.
//
// A record's values travel as fields numbered as the record windows number
// their boxes: each field a text and, for a category, brand, province or
// area, the id kept with the name (its tag).
#include "gateways/result.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

class CatalogueGateway {
public:
    enum class Family { Goods, Brands, Pictures, Services };

    // One value of a record; a part the record does not hold stays unset.
    struct Field {
        std::optional<QString> text;
        std::optional<QString> tag;
    };
    using Fields = QHash<int, Field>;

    // One row of the member's list: the id as the portal wrote it, the name,
    // the level and whether the record is shown on the portal.
    struct ListRow {
        QString id;
        QString name;
        QString level;
        bool shown = false;
    };
    using EachRow = std::function<void(const ListRow &row)>;

    // The long texts posted after a save.
    enum class Text { Introduction, Message };

    explicit CatalogueGateway(Family family);
    Family family() const { return family_; }

    // The number of list pages of pageSize rows the member's records fill;
    // none when the answer gave no number.
    std::optional<qint64> pageCount(int pageSize) const;
    // One page of the member's list, or the whole list, row by row in answer
    // order (rows read before a failure stay handed over).
    Gateway::Status listPage(qint64 page, int pageSize, const EachRow &each) const;
    Gateway::Status wholeList(const EachRow &each) const;

    // One record's fields; Refused when the answer holds no record.
    Gateway::Result<Fields> record(qint64 id) const;

    // Saves the record id (0: a new one) from fields, shown or not; gives the
    // id the portal stored it under. An answer without an id, or 0, or an id
    // beyond the portal's range is a refusal.
    Gateway::Result<qint64> save(qint64 id, const Fields &fields, bool shown) const;
    // Posts a long text of the record id; fails when it did not arrive.
    Gateway::Status postText(qint64 id, Text which, const QString &text) const;
    // Keeps a copy of the saved record id in the family's local table, found
    // by its portal id; nothing to do (success) for a family without one or
    // an id that is not a stored one.
    Gateway::Status saveLocal(qint64 id, const Fields &fields, bool shown) const;

    // Where the portal shows the record's picture (a page for a browser).
    QString pictureAddress(qint64 id) const;

    struct Design; // the family's tables, cells and values

private:
    Family family_;
    const Design &design_;
};
