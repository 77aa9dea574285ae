#pragma once
#include "answer.h"
#include "formdecode.h"

class PortalStore;

// Pages a browser control shows: record pictures, the portal's help page and
// the preview of a member's pages.
class ShownPages {
public:
    explicit ShownPages(PortalStore &store) : store_(store) {}
    PortalResponse recordPicture(const ParamList &params);
    PortalResponse memberPicture(const ParamList &params);
    PortalResponse help();
    PortalResponse preview(const ParamList &params);

    // Where the picture of a record lies: pictures/<table>/<id>.<png|jpg|gif>
    // in the data folder.
    static QString picturesDir(const QString &dataDir);

private:
    PortalResponse picture(const QString &table, const ParamList &params);

    PortalStore &store_;
};
