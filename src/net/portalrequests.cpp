/*
 * Builds the address strings and POST bodies for portal reads, saves, deletes, account pages and
 * relays, and shapes the values that go inside them. Each builder starts from Config::WebRoot,
 * except closeRelayRegistration, which returns a body. Most go through Address, which appends
 * NAME=value pairs and passes each value through UrlEncode. POST bodies and browser pages are
 * joined by hand. PortalValue helpers shape condition text (quotes, dates, like and in terms)
 * before it is handed over as one encoded value. The record and member builders read
 * session().OwnFirmId when they are called.
 */
#include "net/portalrequests.h"

#include "base/apppaths.h"
#include "base/config.h"
#include "base/gbk.h"
#include "base/session.h"
#include "net/internet.h"

#include <limits>

namespace PortalValue {
QString number(qint64 value) {
    return QString::number(value);
}

QString truth(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString conditionDate(const QDate &date) {
    // The parts go in month/day/year order, so 25 December 2003 gives #12/25/2003#.
    return QStringLiteral("#%1/%2/%3#").arg(date.month()).arg(date.day()).arg(date.year());
}

QString fieldList(const QStringList &fields) {
    // An empty list gives an empty string; otherwise a comma follows each name, the last one
    // included, so {id, ximu} gives "id,ximu,".
    QString out;
    for (const QString &f : fields)
        out += f + QLatin1Char(',');
    return out;
}

QString doubleQuotes(const QString &text) {
    QString out = text;
    // Only single quotes change; double quotes and every other character pass as they are.
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return out;
}

QString quoted(const QString &text) {
    return QLatin1Char('\'') + doubleQuotes(text) + QLatin1Char('\'');
}

// The field name is used as given and only the text is quote-doubled, so likeTerm("ximu", "50%")
// gives ximu like '%50%%'; the text's own % stays a wildcard.
QString likeTerm(const QString &field, const QString &text) {
    return field + QLatin1String(" like '%") + doubleQuotes(text) + QLatin1String("%'");
}

QString idInTerm(const QList<qint64> &ids) {
    QStringList parts;
    for (qint64 id : ids)
        parts.append(QString::number(id));
    // An empty list gives "id in ()"; ids keep the list's order, and duplicates are kept.
    return QLatin1String("id in (") + parts.join(QLatin1Char(',')) + QLatin1Char(')');
}

qint64 leadingNumber(const QString &text) {
    // Text after the digits is ignored: "  -42 kg" gives -42, while "abc" and a lone "-" give 0.
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9');
         ++i) {
        // Stops before a digit that could overflow and keeps the digits read so far, so
        // "12345678901234567890" gives 1234567890123456789.
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10) break;
        value = value * 10 + (text.at(i).unicode() - '0');
    }
    return negative ? -value : value;
}
} // namespace PortalValue

namespace PortalRequest {
namespace {
QString folderPath(Folder folder) {
    return folder == Folder::Login ? QStringLiteral("_vti_login/")
                                   : QStringLiteral("_vti_product/");
}

bool tableIn(const QString &table, std::initializer_list<const char *> names) {
    for (const char *n : names)
        if (table.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return true;
    return false;
}

void addFields(Address &address, const FieldValues &fields) {
    for (const auto &f : fields)
        address.add(f.first, f.second);
}
} // namespace

// The page path is joined to WebRoot with no separator added.
Address::Address(const QString &pagePath) : text_(Config::WebRoot + pagePath) {}

void Address::separator() {
    // first_ makes the first pair open the query with '?'; every later pair gets '&'.
    text_ += first_ ? QLatin1Char('?') : QLatin1Char('&');
    first_ = false;
}

Address &Address::add(const QString &name, const QString &value) {
    // Only the value is encoded; the name is appended raw.
    return addPlain(name, UrlEncode(value));
}

Address &Address::add(const QString &name, qint64 value) {
    return add(name, PortalValue::number(value));
}

Address &Address::addPlain(const QString &name, const QString &value) {
    separator();
    text_ += name + QLatin1Char('=') + value;
    return *this;
}

// Every parameter is sent even when empty. pickerPageQuery asks the same page with a different
// parameter order and no STORDER.
QString pageQuery(Folder folder, const QString &table, const QString &fields,
                  const QString &condition, int page, int pageSize, const QString &order) {
    return Address(folderPath(folder) + QLatin1String("_vti_detail_onepage.asp"))
        .add(QStringLiteral("STABLE"), table)
        .add(QStringLiteral("STRDATA"), fields)
        .add(QStringLiteral("STOTHER"), condition)
        .add(QStringLiteral("STPAGE"), page)
        .add(QStringLiteral("STPAGESIZE"), pageSize)
        .add(QStringLiteral("STORDER"), order);
}

QString pickerPageQuery(Folder folder, const QString &table, const QString &fields, int page,
                        int pageSize, const QString &condition) {
    return Address(folderPath(folder) + QLatin1String("_vti_detail_onepage.asp"))
        .add(QStringLiteral("STABLE"), table)
        .add(QStringLiteral("STRDATA"), fields)
        .add(QStringLiteral("STPAGE"), page)
        .add(QStringLiteral("STPAGESIZE"), pageSize)
        .add(QStringLiteral("STOTHER"), condition);
}

// Parameters are sent even when empty; firstCellNumber reads the answer as a page count.
QString pageCountQuery(Folder folder, const QString &table, const QString &condition,
                       int pageSize) {
    return Address(folderPath(folder) + QLatin1String("_vti_detail_page.asp"))
        .add(QStringLiteral("STABLE"), table)
        .add(QStringLiteral("STOTHER"), condition)
        .add(QStringLiteral("STPAGESIZE"), pageSize);
}

QString pickerPageCountQuery(Folder folder, const QString &table, int pageSize,
                             const QString &condition) {
    return Address(folderPath(folder) + QLatin1String("_vti_detail_page.asp"))
        .add(QStringLiteral("STABLE"), table)
        .add(QStringLiteral("STPAGESIZE"), pageSize)
        .add(QStringLiteral("STOTHER"), condition);
}

// Unlike the paged queries, an empty condition or order is left out, so fieldQuery(f, t, s) sends
// only STABLE and STRDATA.
QString fieldQuery(Folder folder, const QString &table, const QString &fields,
                   const QString &condition, const QString &order) {
    Address address(folderPath(folder) + QLatin1String("_vti_detail_field_s.asp"));
    address.add(QStringLiteral("STABLE"), table).add(QStringLiteral("STRDATA"), fields);
    if (!condition.isEmpty()) address.add(QStringLiteral("STOTHER"), condition);
    if (!order.isEmpty()) address.add(QStringLiteral("STORDER"), order);
    return address;
}

// Always the login folder, with the column count sent as STRUCTN.
QString columnQuery(const QString &table, int columnCount) {
    return Address(QStringLiteral("_vti_login/_vti_detail.asp"))
        .add(QStringLiteral("STABLE"), table)
        .add(QStringLiteral("STRUCTN"), columnCount);
}

// Values are checked in list order and the loop stops at the first one that Gbk::unencodable
// reports; field names are never checked.
std::optional<Unsendable> unsendable(const FieldValues &fields) {
    for (const auto &f : fields) {
        const QString found = Gbk::unencodable(f.second);
        if (!found.isEmpty()) return Unsendable{f.first, found};
    }
    return std::nullopt;
}

// Table names match without regard to case. 0 means "none", and saveQuery then leaves structn out.
int structureNumber(const QString &table) {
    if (tableIn(table, {"ximu", "mumu", "fuwu"})) return 18;
    if (tableIn(table, {"gohu", "dihu"})) return 36;
    if (tableIn(table, {"goku"})) return 17;
    return 0;
}

// For example, ("goku", 7, 3) gives "id=7 and gohu_id=3", and ("tupi", 7) gives "id=7 and
// qiye_id=" plus the own firm id. orderId counts only for goku.
QString recordCondition(const QString &table, qint64 id, qint64 orderId) {
    QString condition = QLatin1String("id=") + PortalValue::number(id);
    if (tableIn(table, {"ximu", "mumu", "fuwu", "tupi", "qust"}))
        condition += QLatin1String(" and qiye_id=") + PortalValue::number(session().OwnFirmId);
    else if (tableIn(table, {"goku"}))
        condition += QLatin1String(" and gohu_id=") + PortalValue::number(orderId);
    return condition;
}

// Parameter names are lower-case here, unlike the reads. The whole condition goes as one encoded
// stother value.
QString saveQuery(const QString &table, const QString &condition, const FieldValues &fields) {
    Address address(QStringLiteral("_vti_product/_vti_add.asp"));
    address.add(QStringLiteral("stable"), table);
    if (const int structn = structureNumber(table)) address.add(QStringLiteral("structn"), structn);
    address.add(QStringLiteral("stother"), condition);
    addFields(address, fields);
    return address;
}

TextPost textPost(const QString &table, const QString &condition, const QString &field,
                  const QString &text) {
    // The body is built by hand: table, condition and text are encoded, while the field name and
    // url are not. No structn is sent.
    return {Config::WebRoot + QLatin1String("_vti_product/_vti_add.asp"),
            QLatin1String("stable=") + UrlEncode(table) + QLatin1String("&stother=") +
                UrlEncode(condition) + QLatin1Char('&') + field + QLatin1Char('=') +
                UrlEncode(text)};
}

// The condition is only id=N, without the firm or order term that recordCondition adds.
QString deleteQuery(const QString &table, qint64 id) {
    return Address(QStringLiteral("_vti_product/_vti_delete.asp"))
        .add(QStringLiteral("stable"), table)
        .add(QStringLiteral("stother"), QLatin1String("id=") + PortalValue::number(id));
}

QString loginAddress(const QString &userNo, const QString &password) {
    return Address(QStringLiteral("_vti_login/_vti_login2.asp"))
        .add(QStringLiteral("USER_NO"), userNo)
        .add(QStringLiteral("USER_PASS"), password)
        .add(QStringLiteral("SOFT_VER"),
             QStringLiteral("%1.%2").arg(AppInfo::versionMajor()).arg(AppInfo::versionMinor()));
}

QString logoutAddress(const QString &userNo) {
    return Address(QStringLiteral("_vti_login/_vti_logout2.asp"))
        .add(QStringLiteral("USER_NO"), userNo);
}

// The member record is named through stid rather than stother, and always with table qyxx and the
// session's own firm.
QString memberSaveAddress(const FieldValues &fields) {
    Address address(QStringLiteral("_vti_login/_vti_add_login.asp"));
    address.add(QStringLiteral("stable"), QStringLiteral("qyxx"))
        .add(QStringLiteral("stid"),
             QLatin1String("id=") + PortalValue::number(session().OwnFirmId));
    addFields(address, fields);
    return address;
}

// The same record, named by sid this time, goes to the update page.
TextPost memberTextPost(const QString &field, const QString &text) {
    return {Config::WebRoot + QLatin1String("_vti_login/_vti_update_login.asp"),
            QLatin1String("stable=") + UrlEncode(QStringLiteral("qyxx")) + QLatin1String("&sid=") +
                UrlEncode(QLatin1String("id=") + PortalValue::number(session().OwnFirmId)) +
                QLatin1Char('&') + field + QLatin1Char('=') + UrlEncode(text)};
}

// The whole target address, its query included, becomes the single review value.
QString relayAddress(const QString &address) {
    return Config::WebRoot + QLatin1String("_vti_comm/review.asp?review=") + UrlEncode(address);
}

// This is a request body, so it carries no WebRoot; its url_no matches the one closeRelayAddress
// reads with.
QString closeRelayRegistration(const QString &address) {
    return QLatin1String("url_no=login_qy&review=") + UrlEncode(address);
}

QString closeRelayPostAddress() {
    return Config::WebRoot + QLatin1String("_vti_comm/close.asp");
}

QString closeRelayAddress() {
    return Config::WebRoot + QLatin1String("_vti_comm/close.asp?url_no=login_qy");
}

// The table is lower-cased but not encoded, so ("XIMU", 5) ends in "stable=ximu&id=5".
QString pictureAddress(const QString &table, qint64 id) {
    return Config::WebRoot + QLatin1String("_vti_product/_vti_image.asp?stable=") +
           table.toLower() + QLatin1String("&id=") + PortalValue::number(id);
}

QString ownPictureAddress() {
    return Config::WebRoot + QLatin1String("_vti_login/_vti_image.asp?id=") +
           PortalValue::number(session().OwnFirmId);
}

QString portalHelpAddress() {
    return Config::WebRoot + QLatin1String("link/help.asp");
}

QString previewAddress() {
    // The user number is appended as it stands, without encoding.
    return Config::WebRoot + QLatin1String("link/preview.asp?stuserno=") + session().OwnUserNo;
}
} // namespace PortalRequest
