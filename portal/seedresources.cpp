#include "seedresources.h"

#include <QtGlobal>

// Outside any namespace, as the resource macro needs.
static void initSeedResources() {
    Q_INIT_RESOURCE(portal_seed);
}

namespace SeedResources {
QString root() {
    static const bool registered = [] {
        initSeedResources();
        return true;
    }();
    Q_UNUSED(registered);
    return QStringLiteral(":/portal");
}
} // namespace SeedResources
