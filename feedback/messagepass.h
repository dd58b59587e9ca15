#pragma once

#include "feedback/message.h"

#include <QList>
#include <QString>

#include <functional>

namespace Feedback {

// Permanent messages delivered before that one download delivers again: the window's
// notification column shows two cards at once, so two, and with the one new message a
// download brings, three cards and six analytics hits at most, whatever the feed holds.
constexpr int maxRepeatsPerDownload = 2;

// What one download does with the kept messages of the feed, in feed order.
struct MessagePass
{
    // Indexes of the messages to deliver, ascending: permanent messages delivered before (the
    // first maxRepeatsPerDownload of them), then up to the first message not delivered
    // before, which ends the pass.
    QList<int> delivered;
    // Indexes of the messages delivered before and not permanent, which are left out.
    QList<int> filtered;
    // Permanent messages delivered before that were left out past maxRepeatsPerDownload.
    int heldBack = 0;
    // False when the pass ended at a new message with others after it.
    bool complete = true;
};

// Walks `messages` as one download does; `deliveredBefore` tells whether a message's id was
// delivered in an earlier download. Any thread.
[[nodiscard]] MessagePass walkMessages(const QList<Message> &messages,
                                       const std::function<bool(const QString &id)> &deliveredBefore);

} // namespace Feedback
