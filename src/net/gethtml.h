#pragma once
// The web data client: fetches portal pages through the transfer control,
// posts long texts, and cuts the answer into rows and cells.
#include "net/answerparser.h"
#include "base/transfercontrol.h"

#include <QByteArray>
#include <QString>

// One instance per request procedure. The answer being parsed (the request's
// HtmlCursor) lives in the instance, so two windows never share one.
class GetHtml {
public:
    // Cutting answers (no state of the instance involved).
    static QString ParseResponse2(const QString &text, const QString &marker, int n) {
        return AnswerText::ParseResponse2(text, marker, n);
    }
    static QString ParseResponse(const QString &text) { return AnswerText::ParseResponse(text); }

    // The answer this instance parses; GetRow/GetRowItem/GetARRAY consume it.
    void setHtmlCursor(const QString &text) { cursor_.reset(text); }
    // setHtmlCursor(ParseResponse(page)) without copying the page; false
    // when the page has no answer table.
    bool setAnswer(const QString &page) { return cursor_.resetToAnswerTable(page); }
    // The same for a page's bytes as fetched (GBK, "<br>" not yet decoded):
    // the table is cut on the bytes and each cell decoded when it is read.
    bool setRawAnswer(const QByteArray &page) { return cursor_.resetToRawAnswerTable(page); }
    QString HtmlCursor() const { return cursor_.remainder(); }

    // Every row left, cols cells each; see ParsedArray for the indexing.
    ParsedArray GetARRAY(int cols) { return cursor_.readArray(cols); }
    // Moves to the next row; false (the cursor then empty) when none is left.
    bool GetRow() { return cursor_.nextRow(); }
    // The next cell's text. A missing "<td" or "</td" gives an empty text
    // and sets failed().
    QString GetRowItem(bool *ok = nullptr) { return cursor_.nextCell(ok); }

    // A GET of url, the page's bytes read as GBK. An empty text and failed()
    // when the transfer fails (no connection, time-out, HTTP error).
    QString openUrl(const QString &url);
    // Fetch mode 0: sends the registration "url_no=...&review=..." to the
    // portal's relay page "_vti_comm/close.asp" by POST (blanks as "+").
    void PutUrl(const QString &data);
    // Waits, yielding to the event loop, while an earlier POST runs; then
    // starts a POST of data to url and returns at once the handle of its
    // outcome (also lastPost()).
    PostHandle post(const QString &url, const QString &data);
    PostHandle lastPost() const { return lastPost_; }

    // Fetches by fetch mode: 2 the address itself, 1 through the portal's
    // relay page, any other mode nothing (empty text, no request). "<br>" in
    // the page becomes a line break.
    QString GetUrl(int mode, const QString &url);

    // GetUrl with mode, ParseResponse of the page into this instance's
    // cursor. False when the transfer failed or the answer has no table. The
    // page is not decoded as a whole: only the cells read are.
    bool fetchTable(int mode, const QString &url);

    // True when the last transfer failed or a cell was missing since the
    // last setHtmlCursor/fetchTable.
    bool failed() const { return transferFailed_ || cursor_.failed(); }
    // True when the portal marked the last answer as refused because it is
    // busy (a login or member save to be tried again later).
    bool portalBusy() const { return portalBusy_; }

    // Form body of data: GBK bytes, each blank as "+".
    static QByteArray formBody(const QString &data);

private:
    // The page's bytes by fetch mode; empty for modes other than 1 and 2.
    QByteArray fetchBytes(int mode, const QString &url);
    QByteArray getBytes(const QString &url);

    AnswerCursor cursor_;
    bool transferFailed_ = false;
    bool portalBusy_ = false;
    PostHandle lastPost_;
};
