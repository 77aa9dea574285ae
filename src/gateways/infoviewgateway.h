#pragma once
// The two information views' reads: the information sources (pages of other
// sites with a table the portal names) and the portal's public tables, the
// columns of each, a public table's rows and the table cut out of a source's
// page.
#include "gateways/result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class InfoViewGateway {
public:
    enum class View { Sources, PortalTables };

    // A row of a list: the id as the portal wrote it and the other cells,
    // without surrounding blanks.
    struct Row {
        QString id;
        QStringList texts;
    };
    // A column of a table: its caption and width in twips.
    struct Column {
        QString caption;
        int width = 0;
    };
    // Takes a row; false ends the read there (its key is already listed).
    using TakeRow = std::function<bool(const Row &row)>;
    using EachColumn = std::function<void(const Column &column)>;

    // The sources shown (address, marker, table ordinal, cell count) or the
    // public tables (cell count, table name), in answer order.
    static Gateway::Status entries(View view, const TakeRow &take);
    // The columns of entry id.
    static Gateway::Status columns(View view, qint64 id, const EachColumn &each);
    // The rows of the public table, cellCount cells each.
    static Gateway::Status portalTable(const QString &table, int cellCount, const TakeRow &take);
    // The rows of the ordinal-th table after marker on the page at address,
    // cellCount cells each. Invalid for an address that is not a web one;
    // Transfer when the page could not be read; Refused when the page lacks
    // that table or it has no rows.
    static Gateway::Result<QList<QStringList>>
    sourceTable(const QString &address, const QString &marker, int ordinal, int cellCount);
};
