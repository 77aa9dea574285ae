#pragma once
// The member's goods or services kept in DATA.MDB (tables XIMU and FUWU), and
// their upload to the portal. The gateway holds the member's rows read by
// load(); a save or find moves its current row, and the upload sends the
// current row's record under the portal id kept with it (R_ID).
#include "base/reportdata.h"
#include "gateways/cataloguegateway.h"
#include "gateways/result.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class LocalCatalogueGateway {
public:
    enum class Family { Goods, Services };
    using Fields = CatalogueGateway::Fields;

    // One row of the list: its local id as stored, its name, whether shown.
    struct Row {
        QString id;
        QString name;
        bool shown = false;
    };

    explicit LocalCatalogueGateway(Family family);
    ~LocalCatalogueGateway();

    // Reads the member's rows (by OwnLocalId).
    Gateway::Result<QList<Row>> load();
    // The fields of row id, texts without surrounding blanks; Refused when
    // the rows hold none with that id.
    Gateway::Result<Fields> record(int id);
    // Writes fields into row id (a new row for 0 or an id not held) and
    // makes it the current row; gives the row's local id. A failure leaves
    // the stored row as it was.
    Gateway::Result<QString> saveLocal(int id, const Fields &fields, bool shown);
    // The first field that the upload sends as a number but that holds no
    // number (an empty text counts as none where the field is sent at all);
    // none when every one does.
    std::optional<int> notANumber(const Fields &fields) const;
    // Sends the current row's record to the portal (a new record when it has
    // no portal id yet) and keeps the id the portal stored it under; 0 from
    // the portal is a refusal and keeps the id the row had. Invalid, with
    // nothing sent, while notANumber names a field.
    Gateway::Result<qint64> upload(const Fields &fields, bool shown);
    // Posts the introduction under the current row's portal id; does not wait
    // for it to arrive.
    Gateway::Status uploadIntroduction(const QString &text);
    // The member's goods as the report "rptXIMU" reads them.
    static Gateway::Result<Report::DataPtr> catalogueReport();
    // The columns of those rows the report shows.
    struct ReportColumns {
        QString number, name, price, perBox;
    };
    static ReportColumns reportColumns();

    struct Design; // the family's tables, cells and values

private:
    struct Rows;
    Family family_;
    const Design &design_;
    std::unique_ptr<Rows> rows_;
};
