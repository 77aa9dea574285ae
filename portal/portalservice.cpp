/*
 * Turns each raw HTTP request into an answer from one of the portal's pages. dispatch() bounds the
 * request's size and parameter count, decodes the query and form body (large ones on a small
 * pool), and logs every request in arrival order before route() matches the lowercased page to a
 * handler. Record reads go through the answer cache and run on this thread under small bounds or
 * on reader threads; writes need a member session and run on the writer; logins pass a throttle
 * and hash on a pool; relays dispatch this emulator's own pages again. Work done elsewhere answers
 * through callbacks given this object as context.
 */
#include "portalservice.h"

#include "contentpages.h"
#include "gbkcodec.h"
#include "messagepages.h"
#include "passwords.h"
#include "requestlog.h"

namespace {
// Folder names handed to the record reads, one per family of pages.
const QString Product = QStringLiteral("_vti_product");
const QString Login = QStringLiteral("_vti_login");
// The note of a write refused because the caller has no member session.
const QString NoSession = QStringLiteral("refused: no member session");
} // namespace

// The answer budget never falls below one table answer's largest size.
PortalService::PortalService(PortalStore &store, RequestLog &log, const Settings &settings)
    : store_(store), log_(log), reads_(store), answers_(store), accounts_(store), shown_(store),
      sessions_(settings.sessionIdle), writer_(store.dataDir(), settings.store),
      answerBudget_(qMax(settings.answerBudget, TableAnswer::MaxBytes)),
      readsOnTheSpot_(settings.readsOnTheSpot), spotReadTime_(settings.spotReadTime),
      overruns_(settings.shapeClock),
      readers_(store.dataDir(), settings.store, settings.readThreads) {
    // Each pool has at least one thread; decoding always has two.
    hashing_.setMaxThreadCount(qMax(1, settings.hashThreads));
    decoding_.setMaxThreadCount(2);
    saveHashing_.setMaxThreadCount(qMax(1, settings.saveHashThreads));
    // Every 50 ms, waiting logins whose time ran out get their verdicts; the timer stops once none
    // wait and login() starts it again.
    queueTimer_.setInterval(50);
    connect(&queueTimer_, &QTimer::timeout, this, [this] {
        takeTurns(throttle_.expire(LoginThrottle::Clock::now()));
        if (throttle_.queued() == 0) queueTimer_.stop();
    });
}

PortalService::~PortalService() {
    // Work still queued elsewhere answers into this object: let it end first.
    hashing_.waitForDone();
    decoding_.waitForDone();
    saveHashing_.waitForDone();
}

void PortalService::setOwnAddress(const QString &host, quint16 port) {
    ownHost_ = host;
    ownPort_ = port;
}

// Percent-decoded as Latin-1, leading slashes dropped, case kept: "//link/help.asp" becomes
// "link/help.asp". route() gets it lowercased.
QString PortalService::pagePath(const QByteArray &rawPath) const {
    QString page = QString::fromLatin1(QByteArray::fromPercentEncoding(rawPath));
    while (page.startsWith(u'/'))
        page.remove(0, 1);
    return page;
}

// Method and path are cut to 16 and 1024 bytes first, so a refused request adds a bounded entry;
// it is begun and finished at once.
void PortalService::logRefusal(const QByteArray &method, const QByteArray &path, int status,
                               const QString &reason) {
    RequestLogEntry entry;
    entry.method = QString::fromLatin1(method.left(16));
    entry.page = pagePath(path.left(1024));
    log_.finish(log_.begin(entry), status, reason);
}

namespace {
// The parameters of the query and, for a POST, of the form body, in order;
// or why they cannot be read.
struct DecodedParams {
    std::optional<ParamList> params;
    QString why;
};

// A failing query leaves no parameters and the body is not tried; a failing POST body discards the
// query's too, with the body's reason. Body pairs follow query pairs.
DecodedParams decodeParams(const RawRequest &raw) {
    DecodedParams out;
    out.params = FormDecode::decode(raw.query, &out.why);
    if (out.params && raw.method == "POST") {
        auto bodyParams = FormDecode::decode(raw.body, &out.why);
        if (!bodyParams)
            out.params.reset();
        else
            out.params->append(*bodyParams);
    }
    return out;
}
} // namespace

void PortalService::dispatch(const RawRequest &raw, Respond respond) {
    RequestLogEntry entry;
    // A request relayed from another page (depth above 0) is logged as RELAY.
    entry.method = raw.depth > 0 ? QStringLiteral("RELAY") : QString::fromLatin1(raw.method);
    const QString page = pagePath(raw.path);
    entry.page = page;
    const bool post = raw.method == "POST";
    QString refusal;
    // Both bounds are checked on the raw bytes, before any decoding; the body counts only for a
    // POST.
    if (raw.query.size() > MaxQueryBytes || raw.body.size() > MaxBodyBytes)
        refusal = QStringLiteral("request too large");
    else if (FormDecode::pairCount(raw.query) + (post ? FormDecode::pairCount(raw.body) : 0) >
             MaxParams)
        refusal = QStringLiteral("too many parameters");
    // Past InlineDecodeBytes of query and POST body together, decoding runs on the decoding pool
    // instead of here.
    const bool elsewhere =
        refusal.isEmpty() && raw.query.size() + (post ? raw.body.size() : 0) > InlineDecodeBytes;
    auto params = std::optional<ParamList>();
    if (refusal.isEmpty() && !elsewhere) {
        DecodedParams decoded = decodeParams(raw);
        params = std::move(decoded.params);
        if (!params) refusal = decoded.why;
    }
    if (params) entry.params = *params;
    // The log keeps arrival order: a request decoded elsewhere has its
    // place now and its parameters once they are read.
    const quint64 seq = log_.begin(std::move(entry));
    // Every answer passes through this wrapper, which finishes the log entry begun above with the
    // answer's status and note after the client's callback has run.
    Respond logged = [this, seq, respond = std::move(respond)](const PortalResponse &r) {
        respond(r);
        log_.finish(seq, r.status, r.note);
    };
    if (!refusal.isEmpty()) return logged(Answer::badRequest(refusal).withNote(refusal));
    if (!elsewhere) return route(raw.method, page.toLower(), *params, raw, logged);
    // The raw request is copied into the job; a decode failure there is answered 400 just as an
    // inline one is.
    Offload::run<DecodedParams>(
        decoding_, [raw] { return decodeParams(raw); }, this,
        [this, seq, raw, page, logged](const DecodedParams &decoded) {
            if (!decoded.params)
                return logged(Answer::badRequest(decoded.why).withNote(decoded.why));
            log_.setParams(seq, *decoded.params);
            route(raw.method, page.toLower(), *decoded.params, raw, logged);
        });
}

void PortalService::cachedRead(const QString &page, const QString &folder, const ParamList &params,
                               qint64 reader, ReadPage read, const Respond &respond) {
    // An empty key marks an answer that is not cached; a kept answer is served before any read
    // runs.
    const QString key = AnswerCache::keyOf(page, PageParams::table(folder, params), params);
    if (!key.isEmpty()) {
        if (const PortalResponse *kept = answers_.find(key)) return respond(*kept);
    }
    // Most reads are small and quick: read here, they answer without a trip
    // to a reader's thread and back. One that passes the small bounds is
    // dropped and read again there; when it passes them there too, its
    // shape goes there at once for a while (a read that ran long here only
    // for a moment's reason does not send its shape away).
    const QString shape = readsOnTheSpot_ ? OverrunShapes::shapeOf(page, params) : QString();
    if (readsOnTheSpot_ && !overruns_.recent(shape)) {
        // The spot read is capped at SpotAnswerBytes and spotReadTime_, charging no budget; one
        // that stops short is discarded and read again on a reader thread.
        ReadPages spot(store_, {{SpotAnswerBytes, nullptr}, spotReadTime_});
        const PortalResponse answer = (spot.*read)(folder, params, reader);
        if (!spot.stoppedShort()) {
            answers_.keep(key, answer, answers_.stamp());
            return respond(answer);
        }
        readsStoppedHere_.fetch_add(1, std::memory_order_relaxed);
    }
    // Built on a reader's thread: a wide answer holds up no one here. Its
    // bytes come out of the answer budget until its client has taken them.
    readsHandedOver_.fetch_add(1, std::memory_order_relaxed);
    // What the read cost there, set before its answer comes back here.
    auto cost = std::make_shared<std::chrono::nanoseconds>(0);
    readers_.run(
        [read, folder, params, reader, budget = &answerBudget_, cost](PortalStore &store) {
            // There no byte cap of its own applies; its bytes are charged to answerBudget_
            // instead.
            ReadPages pages(store, {{0, budget}, {}});
            PortalResponse answer = (pages.*read)(folder, params, reader);
            *cost = pages.lastCost();
            return answer;
        },
        this,
        [this, key, shape, cost, readAt = answers_.stamp(), respond](const PortalResponse &answer) {
            // A read of the shape that would not have fit here sends the
            // next ones of its shape straight to the readers.
            if (!shape.isEmpty() && (*cost > spotReadTime_ || answer.body.size() > SpotAnswerBytes))
                overruns_.ranPast(shape);
            answers_.keep(key, answer, readAt);
            respond(answer);
        });
}

void PortalService::route(const QByteArray &method, const QString &page, const ParamList &params,
                          const RawRequest &raw, const Respond &respond) {
    const bool get = method == "GET";
    const bool read = get || method == "HEAD";
    const bool post = method == "POST";
    // Reads answer GET and HEAD; anything that changes state answers only
    // its own method (a HEAD never writes).
    auto readOnly = [&](auto &&handler) { respond(read ? handler() : Answer::methodNotAllowed()); };
    auto only = [&](bool allowed, auto &&handler) {
        if (allowed)
            handler();
        else
            respond(Answer::methodNotAllowed());
    };

    // The firm of the caller's member session (0: none) for the reads.
    const SessionStore::Session *session = sessions_.find(raw.cookie);
    const qint64 reader = session ? session->firm : 0;
    // The open reads of records: their answers are kept while the store
    // does not change.
    auto cached = [&](const QString &folder, ReadPage readPage) {
        // Record pages answer only GET and HEAD; any other method gets 405.
        if (!read) return respond(Answer::methodNotAllowed());
        cachedRead(page, folder, params, reader, readPage, respond);
    };
    const ReadPage pageQuery = &ReadPages::pageQuery;
    const ReadPage pageCount = &ReadPages::pageCount;
    const ReadPage fieldQuery = &ReadPages::fieldQuery;
    // The page was lowercased in dispatch(), so every literal here must be lowercase to ever
    // match.
    if (page == u"_vti_product/_vti_detail_onepage.asp") return cached(Product, pageQuery);
    if (page == u"_vti_login/_vti_detail_onepage.asp") return cached(Login, pageQuery);
    if (page == u"_vti_product/_vti_detail_page.asp") return cached(Product, pageCount);
    if (page == u"_vti_login/_vti_detail_page.asp") return cached(Login, pageCount);
    if (page == u"_vti_product/_vti_detail_field_s.asp") return cached(Product, fieldQuery);
    if (page == u"_vti_login/_vti_detail_field_s.asp") return cached(Login, fieldQuery);
    if (page == u"_vti_login/_vti_detail.asp")
        return readOnly([&] { return reads_.columnQuery(params); });
    // POST saves text, GET saves the record; both need a member session, and any other method gets
    // 405.
    if (page == u"_vti_product/_vti_add.asp") {
        if (post)
            return write(
                raw, WritePages::refused(NoSession),
                [params](PortalStore &s, qint64 firm) {
                    return WritePages(s).textPost(params, firm);
                },
                respond);
        return only(get, [&] {
            write(
                raw, WritePages::refused(NoSession),
                [params](PortalStore &s, qint64 firm) { return WritePages(s).save(params, firm); },
                respond);
        });
    }
    if (page == u"_vti_product/_vti_delete.asp")
        return only(get, [&] {
            write(
                raw, WritePages::notDeleted(NoSession),
                [params](PortalStore &s, qint64 firm) {
                    return WritePages(s).remove(params, firm);
                },
                respond);
        });
    // Login, logout and member saves answer GET only; the member text update answers POST only.
    if (page == u"_vti_login/_vti_login2.asp")
        return only(get, [&] { login(params, raw, respond); });
    if (page == u"_vti_product/_vti_insert_xixi.asp")
        return only(get, [&] {
            write(
                raw, Answer::noData(NoSession),
                [params](PortalStore &s, qint64 firm) {
                    return MessagePages(s).insert(params, firm);
                },
                respond);
        });
    if (page == u"_vti_login/_vti_logout2.asp") return only(get, [&] { logout(raw, respond); });
    if (page == u"_vti_login/_vti_add_login.asp")
        return only(get, [&] { saveMember(params, raw, respond); });
    if (page == u"_vti_login/_vti_update_login.asp")
        return only(post, [&] {
            write(
                raw, AccountPages::textRefused(NoSession),
                [params](PortalStore &s, qint64 firm) {
                    return AccountPages(s).updateMemberText(params, firm);
                },
                respond);
        });
    // The address to relay comes from the review parameter; relayTo() decides whether it is one of
    // this portal's pages.
    if (page == u"_vti_comm/review.asp")
        return only(read, [&] {
            const auto address = paramValue(params, u"review");
            if (!address) return respond(Answer::noData(QStringLiteral("no address")));
            relayTo(*address, raw, respond);
        });
    if (page == u"_vti_comm/close.asp")
        return only(read || post, [&] { close(method, params, raw, respond); });
    if (page == u"_vti_product/_vti_image.asp")
        return readOnly([&] { return shown_.recordPicture(params); });
    if (page == u"_vti_login/_vti_image.asp")
        return readOnly([&] { return shown_.memberPicture(params); });
    if (page == u"link/help.asp") return readOnly([&] { return shown_.help(); });
    if (page == u"link/preview.asp") return readOnly([&] { return shown_.preview(params); });
    if (ContentPages::isInfoPage(page))
        return readOnly([&] { return ContentPages::infoPage(page); });
    // Any page not matched above, whatever its method, is answered 404.
    respond(Answer::notFound());
}

void PortalService::write(const RawRequest &raw, const PortalResponse &refusal, WriteJob job,
                          const Respond &respond) {
    const SessionStore::Session *session = sessions_.find(raw.cookie);
    // A missing session or one of firm 0 gets the page's own refusal wrapped as a login expiry;
    // the job never runs.
    if (!session || session->firm == 0) return respond(Answer::loginExpired(refusal));
    const qint64 firm = session->firm;
    // The firm is taken now, so the job writes for the session as it was when the request came.
    writer_.run([job = std::move(job), firm](PortalStore &store) { return job(store, firm); }, this,
                respond);
}

void PortalService::login(const ParamList &params, const RawRequest &raw, const Respond &respond) {
    const QString number = paramValue(params, u"USER_NO").value_or(QString());
    const QString password = paramValue(params, u"USER_PASS").value_or(QString());
    // Refused before any store read when either field is missing or empty.
    if (number.isEmpty() || password.isEmpty())
        return respond(AccountPages::refused(QStringLiteral("no number or password")));
    auto candidates = accounts_.candidates(number);
    // No candidate list at all means the store could not be read; an empty one means the number is
    // unknown.
    if (!candidates)
        return respond(Answer::noData(QStringLiteral("the member could not be read"))
                           .withNote(QStringLiteral("store: ") + store_.lastError()));
    if (candidates->isEmpty())
        return respond(AccountPages::refused(QStringLiteral("unknown member number")));
    PendingLogin pending{number, password, raw.client, std::move(*candidates), respond};
    LoginThrottle::Ticket ticket = 0;
    QList<LoginThrottle::Turn> pushedOut;
    // Admitting this login may push queued ones out; they get their verdicts before this one is
    // handled.
    const auto verdict =
        throttle_.admit(number, raw.client, LoginThrottle::Clock::now(), &ticket, &pushedOut);
    takeTurns(pushedOut);
    // A queued login is held by its ticket until the throttle gives it a turn through takeTurns().
    if (verdict == LoginThrottle::Verdict::Queued) {
        queuedLogins_.insert(ticket, std::move(pending));
        if (!queueTimer_.isActive()) queueTimer_.start();
        return;
    }
    loginTurn(verdict, std::move(pending));
}

void PortalService::takeTurns(const QList<LoginThrottle::Turn> &turns) {
    for (const LoginThrottle::Turn &turn : turns) {
        // A ticket no longer held is skipped; the login is moved out and erased before its turn
        // runs, so it runs at most once.
        auto it = queuedLogins_.find(turn.ticket);
        if (it == queuedLogins_.end()) continue;
        PendingLogin pending = std::move(*it);
        queuedLogins_.erase(it);
        loginTurn(turn.verdict, std::move(pending));
    }
}

void PortalService::loginTurn(LoginThrottle::Verdict verdict, PendingLogin login) {
    // Only Check goes on to hashing; Queued and Busy both fall through to the "too many logins
    // waiting" answer.
    switch (verdict) {
    case LoginThrottle::Verdict::Check:
        return checkPassword(std::move(login));
    // None of these says the password was wrong, and it may well be right:
    // the member is told that the portal is busy.
    case LoginThrottle::Verdict::AddressBackoff:
        return login.respond(
            AccountPages::busy(QStringLiteral("too many failed logins from here")));
    case LoginThrottle::Verdict::MemberBackoff:
        return login.respond(AccountPages::busy(QStringLiteral("too many failed logins")));
    case LoginThrottle::Verdict::Queued:
    case LoginThrottle::Verdict::Busy:
        break;
    }
    login.respond(AccountPages::busy(QStringLiteral("too many logins waiting")));
}

void PortalService::checkPassword(PendingLogin login) {
    struct Checked {
        qint64 id = 0;
        QString hash; // the stored hash the password matched
    };
    // Checking a password costs tens of milliseconds of hashing: off this thread.
    Offload::run<Checked>(
        hashing_,
        [candidates = login.candidates, password = login.password]() -> Checked {
            // Candidates are id and stored-hash pairs; the first hash the password verifies
            // against wins, and no match leaves id 0.
            for (const auto &c : candidates) {
                if (Passwords::verify(c.second, password)) return {c.first, c.second};
            }
            return {};
        },
        this,
        [this, login](const Checked &checked) {
            // A password changed while this one was checked no longer opens
            // a session.
            const bool accepted =
                checked.id != 0 && accounts_.passwordHash(checked.id) == checked.hash;
            // The throttle learns the outcome before the answer; the turns it frees run after this
            // login is answered.
            const auto turns = throttle_.finished(login.number, login.client, accepted,
                                                  LoginThrottle::Clock::now());
            if (!accepted) {
                login.respond(AccountPages::refused(QStringLiteral("wrong password")));
            } else {
                const qint64 id = checked.id;
                PortalResponse answer = accounts_.memberAnswer(id);
                // The session is opened and its cookie set before the sign-in write; the answer
                // waits for that write whatever its result.
                answer.headers << SessionStore::setCookie(sessions_.open(id));
                // The member is online at the address it called from, so that
                // other members can reach it directly.
                writer_.run(
                    [id, client = login.client](PortalStore &s) {
                        MessagePages(s).signedIn(id, client);
                        return Answer::table({});
                    },
                    this,
                    [respond = login.respond, answer](const PortalResponse &) { respond(answer); });
            }
            takeTurns(turns);
        });
}

void PortalService::logout(const RawRequest &raw, const Respond &respond) {
    const SessionStore::Session *session = sessions_.find(raw.cookie);
    // The firm is read before the session ends; the cookie is cleared even when there was no
    // session.
    const qint64 firm = session ? session->firm : 0;
    sessions_.end(sessions_.tokenOf(raw.cookie));
    PortalResponse answer = Answer::table({});
    answer.headers << SessionStore::clearCookie();
    // Only a member's session records a sign-out; a visitor's or none answers at once.
    if (firm == 0) return respond(answer);
    writer_.run(
        [firm](PortalStore &s) {
            MessagePages(s).signedOut(firm);
            return Answer::table({});
        },
        this, [respond, answer](const PortalResponse &) { respond(answer); });
}

void PortalService::saveMember(const ParamList &params, const RawRequest &raw,
                               const Respond &respond) {
    // A new member (id 0) registers without a session; an existing one saves
    // only its own record.
    const auto id = AccountPages::memberId(params, u"stid");
    qint64 firm = 0;
    QByteArray token;
    if (id && *id != 0) {
        const SessionStore::Session *session = sessions_.find(raw.cookie);
        if (!session || session->firm == 0)
            return respond(Answer::loginExpired(AccountPages::refused(NoSession)));
        firm = session->firm;
        token = sessions_.tokenOf(raw.cookie);
    }
    const QString password = paramValue(params, u"USER_PASS").value_or(QString());
    const QString client = raw.client;
    // An empty password skips both hashing and the throttle, and the record is saved with an empty
    // hash.
    const bool hashes = !password.isEmpty();
    auto store = [this, params, firm, token, hashes, client, respond](const QString &hashed) {
        // The writer sets the saved id; the callback reads it, and 0 means nothing was saved.
        auto saved = std::make_shared<qint64>(0);
        writer_.run(
            [params, firm, hashed, saved](PortalStore &s) {
                return AccountPages(s).saveMember(params, firm, hashed, saved.get());
            },
            this,
            [this, firm, token, hashes, client, saved, respond](const PortalResponse &r) {
                // Only a save the throttle admitted (one that hashed) frees its place.
                if (hashes) saveThrottle_.finished(client);
                PortalResponse answer = r;
                if (firm == 0 && *saved > 0) {
                    // A new member is signed in as by a login.
                    answer.headers << SessionStore::setCookie(
                        sessions_.open(*saved, SessionStore::Kind::Registration));
                } else if (firm != 0 && hashes && *saved > 0) {
                    // A new password: whoever signed in with the old one is
                    // signed out; the session that changed it stays.
                    sessions_.endOthers(firm, token);
                }
                respond(answer);
            });
    };
    if (!hashes) return store(QString());
    // The throttle is told whether this is a registration (firm 0) or an existing member's save.
    switch (saveThrottle_.admit(client, firm == 0, RegistrationThrottle::Clock::now())) {
    case RegistrationThrottle::Verdict::Take:
        break;
    case RegistrationThrottle::Verdict::AddressBackoff:
        return respond(AccountPages::busy(QStringLiteral("too many registrations from here")));
    case RegistrationThrottle::Verdict::Busy:
        return respond(AccountPages::busy(QStringLiteral("too many member saves waiting")));
    }
    Offload::run<QString>(
        saveHashing_, [password] { return Passwords::hash(password); }, this, store);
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

void PortalService::relayTo(const QString &address, const RawRequest &outer,
                            const Respond &respond) {
    // The relay serves this emulator's own pages by dispatching them here; it
    // never fetches anything from elsewhere, and never relays a relay. The
    // page runs with the caller's session and method.
    if (outer.depth > 0)
        return respond(Answer::noData(QStringLiteral("a relayed page cannot relay")));
    const QString a = address.trimmed();
    static const QString Scheme = QStringLiteral("http://");
    if (!a.startsWith(Scheme, Qt::CaseInsensitive))
        return respond(Answer::noData(QStringLiteral("address outside this portal")));
    const QString rest = a.mid(Scheme.size());
    const qsizetype slash = rest.indexOf(u'/');
    const QString authority = slash < 0 ? rest : rest.left(slash);
    if (!isOwnAuthority(authority, outer.host))
        return respond(Answer::noData(QStringLiteral("address outside this portal")));
    QString target = slash < 0 ? QStringLiteral("/") : rest.mid(slash);
    if (const qsizetype hash = target.indexOf(u'#'); hash >= 0) target.truncate(hash);
    const qsizetype q = target.indexOf(u'?');
    RawRequest inner;
    // A HEAD stays HEAD; every other method, POST included, becomes a GET without a body.
    inner.method = outer.method == "HEAD" ? QByteArray("HEAD") : QByteArray("GET");
    inner.path = PortalGbk::encode(q < 0 ? target : target.left(q));
    inner.query = q < 0 ? QByteArray() : PortalGbk::encode(target.mid(q + 1));
    inner.host = outer.host;
    inner.cookie = outer.cookie;
    inner.client = outer.client;
    // The raised depth makes the inner request log as RELAY and refuse any further relay.
    inner.depth = outer.depth + 1;
    dispatch(inner, respond);
}

void PortalService::close(const QByteArray &method, const ParamList &params, const RawRequest &raw,
                          const Respond &respond) {
    // Each caller's registered addresses live in its own session; a caller
    // without one gets a visitor session for them.
    const QString key = paramValue(params, u"url_no").value_or(QString()).trimmed();
    // The key is trimmed and must hold 1 to 64 characters.
    if (key.isEmpty() || key.size() > 64) return respond(Answer::noData(QStringLiteral("no key")));
    // Any live session counts here, a visitor's of firm 0 included.
    const bool live = sessions_.find(raw.cookie) != nullptr;
    QByteArray token = live ? sessions_.tokenOf(raw.cookie) : QByteArray();
    if (method == "POST") {
        const auto address = paramValue(params, u"review");
        if (!address) return respond(Answer::noData(QStringLiteral("no address")));
        if (address->size() > SessionStore::MaxAddressChars)
            return respond(Answer::noData(QStringLiteral("address too long")));
        PortalResponse answer = Answer::table({});
        if (!live) {
            // A caller without a session gets a new visitor session, its cookie sent with the
            // answer.
            token = sessions_.open(0);
            answer.headers << SessionStore::setCookie(token);
        }
        switch (sessions_.registerAddress(token, key, *address)) {
        case SessionStore::Registered::Kept:
            return respond(answer);
        case SessionStore::Registered::TooLong:
            return respond(Answer::noData(QStringLiteral("address too long")));
        case SessionStore::Registered::NoRoom:
            break;
        }
        // NoRoom falls through to this answer.
        return respond(Answer::noData(QStringLiteral("no room for more addresses")));
    }
    // Without a live session nothing can have been registered, so the lookup is skipped.
    const auto address = live ? sessions_.registered(token, key) : std::nullopt;
    if (!address) return respond(Answer::noData(QStringLiteral("nothing registered")));
    relayTo(*address, raw, respond);
}
