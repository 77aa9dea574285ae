// Portal answers of any content: decoded as GBK, line breaks decoded, cut at
// the marker and read cell by cell, and cut by table counting; the same
// bytes cut where they lie, each cell decoded when read; and the same bytes
// arriving in pieces of fuzzer-chosen sizes, cut while they arrive, which
// must read exactly as when cut where they lie.
#include "base/gbk.h"
#include "net/answerparser.h"

#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {
// Every step of a read: rows then cols cells each (cols 0: cells only).
QStringList readAll(AnswerCursor &cursor, bool found, int cols) {
    QStringList seen{found ? QStringLiteral("table") : QStringLiteral("none")};
    int rows = 0;
    bool ok = true;
    if (cols == 0) {
        while (ok && rows++ < 100000)
            seen << cursor.nextCell(&ok);
    } else {
        while (ok && cursor.nextRow() && rows++ < 100000)
            for (int c = 0; ok && c < cols; ++c)
                seen << cursor.nextCell(&ok);
    }
    seen << (cursor.failed() ? QStringLiteral("failed") : QStringLiteral("read"));
    seen << cursor.remainder();
    return seen;
}

// bytes fed to a cutter in pieces whose sizes follow pattern, read with
// cols cells a row, against the same bytes cut where they lie.
void compareCutWhileArriving(const QByteArray &bytes, uint8_t pattern, int cols) {
    AnswerCutter cutter;
    QByteArray buffer;
    qsizetype at = 0;
    for (uint32_t k = 1; at < bytes.size(); ++k) {
        const qsizetype size =
            1 + qsizetype((k * 2654435761u * (pattern | 1u)) >> 22) % (1 + qsizetype(pattern) * 4);
        const qsizetype end = std::min(bytes.size(), at + size);
        if (end > buffer.capacity()) {
            cutter.moving();
            buffer.reserve(std::max(end, buffer.capacity() * 3 / 2));
        }
        buffer.append(bytes.constData() + at, end - at);
        cutter.arrived(buffer);
        at = end;
    }
    cutter.ended(true, buffer);
    // Mostly every cell cut ahead before the read starts, sometimes the read
    // racing the cutting.
    if (pattern % 4 != 0) cutter.finishCutting();
    AnswerCursor cut;
    const bool cutFound = cut.resetToCutAnswer(buffer, cutter);
    AnswerCursor read;
    const bool readFound = read.resetToRawAnswerTable(bytes);
    if (readAll(cut, cutFound, cols) != readAll(read, readFound, cols)) __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    // The first byte picks the cells per row and the table count, the
    // second the sizes of the pieces the bytes arrive in.
    const int cols = data[0] % 9;
    const int tables = (data[0] >> 4) % 4;
    const uint8_t pieces = data[1];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    compareCutWhileArriving(bytes, pieces, cols);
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
