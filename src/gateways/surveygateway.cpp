/*
 * Lists, reads and saves the member firm's surveys on the portal. Each call builds a request
 * address with PortalRequest from the session's firm id or a survey id, then reads the answer row
 * by row with a fixed column count, passing the cells to a callback. A save checks all its texts
 * first and sends nothing if any cannot be sent.
 */
#include "gateways/surveygateway.h"

#include "base/session.h"
#include "gateways/portalrows.h"
#include "gateways/portaltext.h"
#include "net/portalread.h"
#include "net/portalrequests.h"

namespace {
const QString ReadTable = QStringLiteral("QUST");
const QString SaveTable = QStringLiteral("qust");
} // namespace

Gateway::Status SurveyGateway::list(const TakeRow &take) {
    const QString address = PortalRequest::fieldQuery(
        PortalRequest::Folder::Product, ReadTable, QStringLiteral("id,qust,diji,noth,"),
        QStringLiteral("QIYE_ID=") + PortalValue::number(session().OwnFirmId),
        QStringLiteral("NOTH,ID"));
    return PortalRows::read(address, 4, [&](const QStringList &cells) {
        // Each row must have four cells. Only the exact text "True" counts as shown. The
        // callback's result from take is passed back, so returning false ends the read.
        return take({cells[0], cells[1], cells[2], cells[3] == u"True"});
    });
}

Gateway::Result<std::optional<SurveyGateway::Survey>> SurveyGateway::survey(qint64 id) {
    const QString address = PortalRequest::fieldQuery(
        PortalRequest::Folder::Product, ReadTable, QStringLiteral("lebi_id,qust_no,qust,answ,"),
        QStringLiteral("id=") + PortalValue::number(id));
    std::optional<Survey> out;
    // If the answer holds several rows, the last one wins. No rows leaves the result empty with an
    // ok status, and only a failed transfer is reported.
    if (!PortalRead::rows(address, 4, [&out](const QStringList &cells) {
            out = Survey{cells[0], cells[1], cells[2], cells[3]};
        }))
        return Gateway::Status::failed(Gateway::Failure::Transfer);
    return out;
}

Gateway::Status SurveyGateway::save(qint64 id, const Survey &survey, bool shown,
                                    const TakeId &take) {
    const PortalRequest::FieldValues values{
        {QStringLiteral("QIYE_ID"), PortalValue::number(session().OwnFirmId)},
        {QStringLiteral("QUST_NO"), survey.number},
        {QStringLiteral("QUST"), survey.name},
        {QStringLiteral("ANSW"), survey.answer},
        {QStringLiteral("NOTH"), PortalValue::truth(shown)}};
    // The check comes before the address is built, so an Unsendable failure means no request was
    // made.
    if (Gateway::Status sendable = PortalText::check(values); !sendable) return sendable;
    const QString address =
        PortalRequest::saveQuery(SaveTable, PortalRequest::recordCondition(SaveTable, id), values);
    bool refused = false;
    const Gateway::Status read = PortalRows::read(address, 1, [&](const QStringList &cells) {
        // An answer of 0 is the portal's refusal.
        qint64 stored = 0;
        // A reply that is not a whole number, or that is 0, stops the read and marks the refusal.
        if (!PortalRows::wholeNumber(cells[0], &stored) || stored == 0) {
            refused = true;
            return false;
        }
        return take(cells[0].trimmed());
    });
    // Only a stop caused by the refusal, when the read reports it as Invalid, becomes Refused.
    // Every other status, including a stop made by take, is returned as it is.
    if (refused && read.failure() == Gateway::Failure::Invalid)
        return Gateway::Status::failed(Gateway::Failure::Refused);
    return read;
}
