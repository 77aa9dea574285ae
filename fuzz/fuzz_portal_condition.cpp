// Feeds arbitrary text to the portal emulator's condition parser, field-list
// and ordering checks, and arbitrary bytes to its form decoder.
#include "condition.h"
#include "formdecode.h"
#include "querytext.h"
#include "tabledef.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString text = QString::fromUtf8(bytes);
    for (const TableDef &table : PortalTables::all()) {
        if (const auto c = Condition::parse(text, table)) {
            // Every '?' has its value.
            if (c->sql.count(u'?') != c->binds.size()) __builtin_trap();
        }
        (void)QueryText::fieldList(text, table);
        (void)QueryText::ordering(text, table);
    }
    (void)FormDecode::decode(bytes);
    return 0;
}
