#pragma once
// The addresses and bodies of every portal request family, and the forms
// of the values that go into them. Values pass through UrlEncode unless a
// builder says otherwise.
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace PortalValue {
// Decimal text without blanks or leading zeros.
QString number(qint64 value);
// "True" or "False" (check states of list items and tree nodes).
QString truth(bool value);
// A date inside a condition: "#m/d/yyyy#" without leading zeros (#3/5/2003#).
QString conditionDate(const QDate &date);
// Field names each followed by a comma: "id,ximu,diji,noth,".
QString fieldList(const QStringList &fields);
// Each single quote doubled, for text that goes between single quotes.
QString doubleQuotes(const QString &text);
// The text between single quotes, its own quotes doubled: 'O''Neil'.
QString quoted(const QString &text);
// field like '%text%' with the text's quotes doubled.
QString likeTerm(const QString &field, const QString &text);
// "id in (1,2,3)".
QString idInTerm(const QList<qint64> &ids);
// Leading number of an answer cell (blanks skipped, optional sign, digits);
// 0 when there is none.
qint64 leadingNumber(const QString &text);
} // namespace PortalValue

namespace PortalRequest {
enum class Folder { Product, Login }; // "_vti_product/" or "_vti_login/"

// WebRoot, a page path, then NAME=value pairs: the first after "?", the
// others after "&".
class Address {
public:
    explicit Address(const QString &pagePath);
    Address &add(const QString &name, const QString &value);      // value encoded
    Address &add(const QString &name, qint64 value);              // decimal, encoded
    Address &addPlain(const QString &name, const QString &value); // not encoded
    QString toString() const { return text_; }
    operator QString() const { return text_; }

private:
    void separator();
    QString text_;
    bool first_ = true;
};

using FieldValues = QList<QPair<QString, QString>>; // FIELD, value (in saved order)

// A value the portal cannot keep as it was given: the portal speaks GBK, and
// a character without a GBK form would arrive and be stored as "?". Writers
// look for such values before they send anything.
struct Unsendable {
    QString field;      // the parameter (or the caller's name for the value)
    QString characters; // each such character once, in the order they appear
};
// The first value of fields that holds such characters; none when every
// value can go as it is.
std::optional<Unsendable> unsendable(const FieldValues &fields);

// Reads (GET through GetUrl with FetchMode).
QString pageQuery(Folder folder, const QString &table, const QString &fields,
                  const QString &condition, int page, int pageSize, const QString &order);
// The paged pickers' order: STABLE, STRDATA, STPAGE, STPAGESIZE, STOTHER.
QString pickerPageQuery(Folder folder, const QString &table, const QString &fields, int page,
                        int pageSize, const QString &condition);
QString pageCountQuery(Folder folder, const QString &table, const QString &condition, int pageSize);
// The paged pickers' order: STABLE, STPAGESIZE, STOTHER.
QString pickerPageCountQuery(Folder folder, const QString &table, int pageSize,
                             const QString &condition);
// STOTHER and STORDER only when not empty.
QString fieldQuery(Folder folder, const QString &table, const QString &fields,
                   const QString &condition = QString(), const QString &order = QString());
QString columnQuery(const QString &table, int columnCount);

// Writes.
// "18" for ximu, mumu, FUWU; "36" for gohu, dihu; "17" for goku; 0 (none) otherwise.
int structureNumber(const QString &table);
// The record condition of a save or text post: "id=N and qiye_id=OWN" for
// ximu, mumu, FUWU, tupi, qust; "id=N and gohu_id=ORDER" for goku; "id=N"
// otherwise. Id 0 asks for a new record.
QString recordCondition(const QString &table, qint64 id, qint64 orderId = 0);
// "?stable=", "&structn=" (tables that have one), "&stother=", then
// "&FIELD=value" per field.
QString saveQuery(const QString &table, const QString &condition, const FieldValues &fields);
struct TextPost {
    QString url;
    QString body;
};
// POST body "stable=..&stother=..&FIELD=text" to the save page.
TextPost textPost(const QString &table, const QString &condition, const QString &field,
                  const QString &text);
QString deleteQuery(const QString &table, qint64 id);

// Account pages.
QString loginAddress(const QString &userNo, const QString &password);
QString logoutAddress(const QString &userNo);
// "?stable=qyxx&stid=id=OwnFirmId" then "&FIELD=value" per member field.
QString memberSaveAddress(const FieldValues &fields);
// POST "stable=qyxx&sid=id=OwnFirmId&FIELD=text" (FIELD "JISH" or "YHLY").
TextPost memberTextPost(const QString &field, const QString &text);

// Relay pages of the fetch modes.
QString relayAddress(const QString &address); // mode 1: review.asp?review=<encoded address>
QString closeRelayRegistration(const QString &address); // mode 0: body for PutUrl
QString closeRelayPostAddress();                        // where PutUrl sends it
QString closeRelayAddress();                            // read back: close.asp?url_no=login_qy

// Pages shown in a browser, not parsed; nothing in them is encoded.
QString pictureAddress(const QString &table, qint64 id); // ximu, mumu, fuwu, tupi
QString ownPictureAddress();
QString portalHelpAddress();
QString previewAddress();
} // namespace PortalRequest
