/*
 * Wraps a chmlib handle to open a compiled help file, test for and read its objects, and list
 * their paths. topics() decodes the first .hhc sitemap as GBK and walks it into a flat list of
 * named entries, each with a nesting level. defaultTopic() prefers index.html, otherwise the first
 * entry with a page. Every reader returns an empty result when no file is open.
 */
#include "base/chmfile.h"

#include "base/gbk.h"

#include <QRegularExpression>
#include <QStringList>

#include <chm_lib.h>

namespace {
// chmlib paths start at the root: "help/a.htm" becomes "/help/a.htm", and a path that already has
// its leading slash is left as it is.
QByteArray objectPath(const QString &object) {
    QString p = object;
    if (!p.startsWith(u'/')) p.prepend(u'/');
    return p.toUtf8();
}

// The enumeration callback appends each unit's path to the QStringList passed as context and
// always continues.
int collect(chmFile *, chmUnitInfo *ui, void *context) {
    static_cast<QStringList *>(context)->append(QString::fromUtf8(ui->path));
    return CHM_ENUMERATOR_CONTINUE;
}
} // namespace

ChmFile::~ChmFile() {
    close();
}

bool ChmFile::open(const QString &path) {
    // Closing first lets one object open another file without leaking the previous handle.
    close();
    handle_ = chm_open(path.toLocal8Bit().constData());
    return handle_ != nullptr;
}

void ChmFile::close() {
    if (handle_) {
        chm_close(handle_);
        handle_ = nullptr;
    }
}

bool ChmFile::contains(const QString &object) const {
    if (!handle_) return false;
    chmUnitInfo ui;
    return chm_resolve_object(handle_, objectPath(object).constData(), &ui) == CHM_RESOLVE_SUCCESS;
}

QByteArray ChmFile::read(const QString &object) const {
    if (!handle_) return {};
    chmUnitInfo ui;
    if (chm_resolve_object(handle_, objectPath(object).constData(), &ui) != CHM_RESOLVE_SUCCESS)
        return {};
    // Objects larger than 64 MiB are refused instead of being allocated.
    if (ui.length > 64u * 1024u * 1024u) return {};
    QByteArray data(qsizetype(ui.length), Qt::Uninitialized);
    const LONGINT64 got = chm_retrieve_object(
        handle_, &ui, reinterpret_cast<unsigned char *>(data.data()), 0, LONGINT64(ui.length));
    if (got < 0) return {};
    // Trims the buffer to the bytes actually retrieved, so a short read carries no uninitialised
    // tail.
    data.truncate(qsizetype(got));
    return data;
}

QStringList ChmFile::objects() const {
    QStringList list;
    if (handle_) chm_enumerate(handle_, CHM_ENUMERATE_ALL, collect, &list);
    return list;
}

QList<ChmFile::Topic> ChmFile::topics() const {
    QList<Topic> result;
    QString sitemap;
    for (const QString &o : objects())
        if (o.endsWith(QStringLiteral(".hhc"), Qt::CaseInsensitive)) {
            sitemap = Gbk::decode(read(o));
            break;
        }
    if (sitemap.isEmpty()) return result;
    // Walk <ul>, </ul> and <object> blocks in order to know each entry's depth.
    static const QRegularExpression token(QStringLiteral("<ul>|</ul>|<object[^>]*>(.*?)</object>"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression param(
        QStringLiteral("<param\\s+name=\"([^\"]*)\"\\s+value=\"([^\"]*)\""),
        QRegularExpression::CaseInsensitiveOption);
    int depth = 0;
    auto it = token.globalMatch(sitemap);
    while (it.hasNext()) {
        const auto m = it.next();
        // The first four characters, lowercased, tell "<ul>" from "</ul" (the start of "</ul>");
        // any other match is an <object> block.
        const QString t = m.captured(0).left(4).toLower();
        if (t == QStringLiteral("<ul>")) {
            ++depth;
        } else if (t == QStringLiteral("</ul")) {
            --depth;
        } else {
            Topic topic;
            // The outermost list gives level 0. An object inside one <ul> has depth 1 and level 0,
            // and one inside a nested <ul> has level 1. A depth at or below zero from unbalanced
            // closing tags is clamped to 0.
            topic.level = qMax(0, depth - 1);
            auto pit = param.globalMatch(m.captured(1));
            while (pit.hasNext()) {
                const auto p = pit.next();
                if (p.captured(1).compare(QStringLiteral("Name"), Qt::CaseInsensitive) == 0)
                    topic.name = p.captured(2);
                else if (p.captured(1).compare(QStringLiteral("Local"), Qt::CaseInsensitive) == 0)
                    topic.local = p.captured(2);
            }
            // An object without a Name parameter is not added as a topic.
            if (!topic.name.isEmpty()) result.append(topic);
        }
    }
    return result;
}

QString ChmFile::defaultTopic() const {
    if (contains(QStringLiteral("index.html"))) return QStringLiteral("index.html");
    for (const Topic &t : topics())
        if (!t.local.isEmpty()) return t.local;
    return {};
}
