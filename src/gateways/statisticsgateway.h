#pragma once
// The order statistics over the local order copies in DATA.MDB: the lists the
// wizard offers (partners, categories, goods names) and the data of the
// report of a kind. Shows nothing: a database error comes back as a LocalDb
// failure whose detail is "number: description".
#include "base/reportdata.h"
#include "gateways/result.h"
#include "gateways/statcommands.h"

#include <QList>
#include <QString>
#include <QStringList>

class StatisticsGateway {
public:
    struct Partner {
        qint64 id = 0;
        QString name; // trimmed
    };
    // The error number of a partner row without a name.
    static constexpr int NullName = 94;

    // The member's partners of a direction, each once, in the local copies.
    // A partner without a name is a LocalDb failure (NullName).
    static Gateway::Result<QList<Partner>> partners(Stats::Direction direction, qint64 ownFirmId);
    // The categories of the member's goods of a direction, as stored.
    static Gateway::Result<QStringList> categories(Stats::Direction direction, qint64 ownFirmId);
    // The goods names of a category (compared trimmed).
    static Gateway::Result<QStringList> goods(Stats::Direction direction, qint64 ownFirmId,
                                              const QString &category);
    // The data the report of a kind binds, for the filters.
    static Gateway::Result<Report::DataPtr> report(Stats::Kind kind, Stats::Direction direction,
                                                   qint64 ownFirmId, const Stats::Filters &filters);
};
