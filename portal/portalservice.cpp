#include "portalservice.h"

#include "gbkcodec.h"
#include "requestlog.h"

namespace {
constexpr int MaxRegistered = 64;
const QString Product = QStringLiteral("_vti_product");
const QString Login = QStringLiteral("_vti_login");
} // namespace

PortalService::PortalService(PortalStore &store, RequestLog &log)
    : log_(log), reads_(store), writes_(store), accounts_(store), shown_(store), messages_(store) {}

void PortalService::setOwnAddress(const QString &host, quint16 port) {
    ownHost_ = host;
    ownPort_ = port;
}

PortalResponse PortalService::dispatch(const RawRequest &raw) {
    RequestLogEntry entry;
    entry.method = raw.depth > 0 ? QStringLiteral("RELAY") : QString::fromLatin1(raw.method);
    QString page = QString::fromLatin1(QByteArray::fromPercentEncoding(raw.path));
    while (page.startsWith(u'/'))
        page.remove(0, 1);
    entry.page = page;
    if (raw.query.size() > MaxQueryBytes || raw.body.size() > MaxBodyBytes) {
        log_.append(entry);
        return Answer::badRequest(QStringLiteral("request too large"));
    }
    auto params = FormDecode::decode(raw.query);
    if (params && raw.method == "POST") {
        auto bodyParams = FormDecode::decode(raw.body);
        if (bodyParams)
            params->append(*bodyParams);
        else
            params.reset();
    }
    if (!params) {
        log_.append(entry);
        return Answer::badRequest(QStringLiteral("parameters are not valid GBK"));
    }
    entry.params = *params;
    log_.append(entry);
    return route(raw.method, page.toLower(), *params, raw);
}

PortalResponse PortalService::route(const QByteArray &method, const QString &page,
                                    const ParamList &params, const RawRequest &raw) {
    const bool get = method == "GET" || method == "HEAD";
    const bool post = method == "POST";
    auto readOnly = [&](auto &&handler) { return get ? handler() : Answer::methodNotAllowed(); };

    if (page == u"_vti_product/_vti_detail_onepage.asp")
        return readOnly([&] { return reads_.pageQuery(Product, params); });
    if (page == u"_vti_login/_vti_detail_onepage.asp")
        return readOnly([&] { return reads_.pageQuery(Login, params); });
    if (page == u"_vti_product/_vti_detail_page.asp")
        return readOnly([&] { return reads_.pageCount(Product, params); });
    if (page == u"_vti_login/_vti_detail_page.asp")
        return readOnly([&] { return reads_.pageCount(Login, params); });
    if (page == u"_vti_product/_vti_detail_field_s.asp")
        return readOnly([&] { return reads_.fieldQuery(Product, params); });
    if (page == u"_vti_login/_vti_detail_field_s.asp")
        return readOnly([&] { return reads_.fieldQuery(Login, params); });
    if (page == u"_vti_login/_vti_detail.asp")
        return readOnly([&] { return reads_.columnQuery(params); });
    if (page == u"_vti_product/_vti_add.asp") {
        if (post) return writes_.textPost(params);
        return readOnly([&] { return writes_.save(params); });
    }
    if (page == u"_vti_product/_vti_delete.asp")
        return readOnly([&] { return writes_.remove(params); });
    if (page == u"_vti_login/_vti_login2.asp") return readOnly([&] { return login(params, raw); });
    if (page == u"_vti_login/_vti_logout2.asp")
        return readOnly([&] { return logout(params, raw); });
    if (page == u"_vti_product/_vti_insert_xixi.asp")
        return method == "GET" ? messages_.insert(params, sessionFirm(raw))
                               : Answer::methodNotAllowed();
    if (page == u"_vti_login/_vti_add_login.asp")
        return readOnly([&] { return accounts_.saveMember(params); });
    if (page == u"_vti_login/_vti_update_login.asp")
        return post ? accounts_.updateMemberText(params) : Answer::methodNotAllowed();
    if (page == u"_vti_comm/review.asp") return readOnly([&] { return review(params, raw); });
    if (page == u"_vti_comm/close.asp")
        return get || post ? close(method, params, raw) : Answer::methodNotAllowed();
    if (page == u"_vti_product/_vti_image.asp")
        return readOnly([&] { return shown_.recordPicture(params); });
    if (page == u"_vti_login/_vti_image.asp")
        return readOnly([&] { return shown_.memberPicture(params); });
    if (page == u"link/help.asp") return readOnly([&] { return shown_.help(); });
    if (page == u"link/preview.asp") return readOnly([&] { return shown_.preview(params); });
    return Answer::notFound();
}

PortalResponse PortalService::login(const ParamList &params, const RawRequest &raw) {
    qint64 firm = 0;
    PortalResponse answer = accounts_.login(params, &firm);
    if (firm > 0) {
        sessions_.insert(raw.client, firm);
        messages_.signedIn(firm, raw.client);
    }
    return answer;
}

PortalResponse PortalService::logout(const ParamList &params, const RawRequest &raw) {
    if (const auto it = sessions_.constFind(raw.client); it != sessions_.cend()) {
        messages_.signedOut(*it);
        sessions_.erase(it);
    }
    return accounts_.logout(params);
}

qint64 PortalService::sessionFirm(const RawRequest &raw) const {
    return sessions_.value(raw.client, 0);
}

bool PortalService::isOwnAuthority(const QString &authority, const QByteArray &host) const {
    const QString port = QString::number(ownPort_);
    QStringList own{ownHost_ + u':' + port, QStringLiteral("127.0.0.1:") + port,
                    QStringLiteral("localhost:") + port};
    if (!host.isEmpty()) own << QString::fromLatin1(host);
    for (const QString &o : own) {
        if (authority.compare(o, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

PortalResponse PortalService::relayTo(const QString &address, const RawRequest &outer) {
    // The relay serves this emulator's own pages by dispatching them here; it
    // never fetches anything from elsewhere, and never relays a relay.
    if (outer.depth > 0) return Answer::noData(QStringLiteral("a relayed page cannot relay"));
    const QString a = address.trimmed();
    static const QString Scheme = QStringLiteral("http://");
    if (!a.startsWith(Scheme, Qt::CaseInsensitive))
        return Answer::noData(QStringLiteral("address outside this portal"));
    const QString rest = a.mid(Scheme.size());
    const qsizetype slash = rest.indexOf(u'/');
    const QString authority = slash < 0 ? rest : rest.left(slash);
    if (!isOwnAuthority(authority, outer.host))
        return Answer::noData(QStringLiteral("address outside this portal"));
    QString target = slash < 0 ? QStringLiteral("/") : rest.mid(slash);
    if (const qsizetype hash = target.indexOf(u'#'); hash >= 0) target.truncate(hash);
    const qsizetype q = target.indexOf(u'?');
    RawRequest inner;
    inner.method = "GET";
    inner.path = PortalGbk::encode(q < 0 ? target : target.left(q));
    inner.query = q < 0 ? QByteArray() : PortalGbk::encode(target.mid(q + 1));
    inner.host = outer.host;
    inner.client = outer.client;
    inner.depth = outer.depth + 1;
    return dispatch(inner);
}

PortalResponse PortalService::review(const ParamList &params, const RawRequest &raw) {
    const auto address = paramValue(params, u"review");
    if (!address) return Answer::noData(QStringLiteral("no address"));
    return relayTo(*address, raw);
}

PortalResponse PortalService::close(const QByteArray &method, const ParamList &params,
                                    const RawRequest &raw) {
    const QString key = paramValue(params, u"url_no").value_or(QString()).trimmed();
    if (key.isEmpty() || key.size() > 64) return Answer::noData(QStringLiteral("no key"));
    if (method == "POST") {
        const auto address = paramValue(params, u"review");
        if (!address) return Answer::noData(QStringLiteral("no address"));
        if (!registered_.contains(key) && registered_.size() >= MaxRegistered) registered_.clear();
        registered_.insert(key, *address);
        return Answer::table({});
    }
    const auto it = registered_.constFind(key);
    if (it == registered_.cend()) return Answer::noData(QStringLiteral("nothing registered"));
    return relayTo(*it, raw);
}
