// Portal answers of any content: decoded as GBK, line breaks decoded, cut at
// the marker and read cell by cell, and cut by table counting; and the same
// bytes cut where they lie, each cell decoded when read.
#include "net/answerparser.h"
#include "base/gbk.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    // The first byte picks the cells per row and the table count.
    const int cols = data[0] % 9;
    const int tables = (data[0] >> 4) % 4;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QString page = AnswerText::decodeLineBreaks(Gbk::decode(bytes));

    AnswerCursor cursor(AnswerText::ParseResponse(page));
    int rows = 0;
    while (cursor.nextRow() && rows < 100000) {
        for (int c = 0; c < cols; ++c) {
            bool ok = false;
            const QString cell = cursor.nextCell(&ok);
            if (!ok) break;
            (void)cell.size();
        }
        if (cursor.failed()) break;
        ++rows;
    }

    // Bytes that are GBK throughout (they come back the same from their text)
    // read the same cut where they lie as decoded first.
    AnswerCursor fetched;
    fetched.resetToRawAnswerTable(bytes);
    const ParsedArray fromBytes = fetched.readArray(cols == 0 ? 1 : cols);
    (void)fetched.remainder();
    if (Gbk::encode(Gbk::decode(bytes)) == bytes) {
        AnswerCursor decoded;
        decoded.resetToAnswerTable(page);
        const ParsedArray fromText = decoded.readArray(cols == 0 ? 1 : cols);
        if (fromText.upperRow() != fromBytes.upperRow()) __builtin_trap();
        for (int r = 0; r <= fromText.upperRow(); ++r)
            for (int c = 0; c <= fromText.cols(); ++c)
                if (fromText.at(c, r) != fromBytes.at(c, r)) __builtin_trap();
    }

    AnswerCursor other(AnswerText::ParseResponse2(page, QStringLiteral("<body"), tables));
    const ParsedArray array = other.readArray(cols);
    (void)array.at(cols, array.upperRow());

    AnswerCursor raw(page);
    (void)raw.readArray(cols == 0 ? 1 : cols);
    return 0;
}
