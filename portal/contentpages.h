#pragma once
#include "answer.h"

#include <QString>

class PortalStore;

// What the content tables need beyond the read and write families: the pages
// that stand in for the outside sites of the information sources, the list
// of tables the column read may show, and the sources' addresses.
namespace ContentPages {
// True for a page path ("info/...") served from the information pages.
bool isInfoPage(const QString &page);
// An information page (GBK, as a site of the region writes it); 404 for a
// name that is not one of them.
PortalResponse infoPage(const QString &page);
// True when the public table list (FUWU2) names the table.
bool isPublicTable(PortalStore &store, const QString &table);
// Writes root followed by each source's own page (yemi) into its address, so
// that the seeded sources point at this emulator wherever it listens.
bool pointSourcesAt(PortalStore &store, const QString &root);
} // namespace ContentPages
