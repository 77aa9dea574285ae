#pragma once
// The portal's help topics (table HELP): a tree read level by level, and the
// text of one topic. Reads need no login.
#include "gateways/result.h"

#include <QString>

#include <functional>

class HelpGateway {
public:
    struct Topic {
        QString key;   // the topic's id as the portal answered it
        QString title; // help_no
    };
    // The sub-topics of parentId (0: the top level), handed to perTopic in the
    // answer's order. Failure Transfer when the read failed; topics handed
    // before stay handed.
    static Gateway::Status topics(qint64 parentId,
                                  const std::function<void(const Topic &)> &perTopic);
    // The text of a topic, each row's handed to perText (the last one counts).
    static Gateway::Status text(qint64 topicId,
                                const std::function<void(const QString &)> &perText);
    // The id in a topic key ("12" or "12 XID"): its leading number, 0 for none.
    static qint64 topicId(const QString &key);
    // The portal's own help page.
    static QString onlineHelpAddress();
};
