#pragma once
// The member firm's surveys on the portal: the list, one survey's texts, and
// the save of a survey with its question and answer.
#include "gateways/result.h"

#include <QString>

#include <functional>
#include <optional>

class SurveyGateway {
public:
    // A row of the list: the id as the portal wrote it, the question, the
    // level and whether the survey is shown.
    struct Row {
        QString id;
        QString name;
        QString level;
        bool shown = false;
    };
    // The texts of one survey.
    struct Survey {
        QString category;
        QString number;
        QString name;
        QString answer;
    };
    // Each takes one row; false ends the read there (its key is already listed).
    using TakeRow = std::function<bool(const Row &row)>;
    using TakeId = std::function<bool(const QString &id)>;

    // The firm's surveys, shown ones last, in id order.
    static Gateway::Status list(const TakeRow &take);
    // Survey id; none when the answer holds no row.
    static Gateway::Result<std::optional<Survey>> survey(qint64 id);
    // Saves survey id (0: a new one) and hands the stored id (blanks taken
    // off) to take. An id that is no whole number, or 0 (the portal's
    // refusal), fails the save as Refused. A number, question or answer the
    // portal cannot keep sends nothing: Unsendable naming "QUST_NO", "QUST"
    // or "ANSW".
    static Gateway::Status save(qint64 id, const Survey &survey, bool shown, const TakeId &take);
};
