// Reads arbitrary bytes as the message centre's feed. Besides crashes and sanitizer reports it
// checks what a delivered message promises: an id within the limit, content, texts bounded
// as a card shows them, and actions whose address is http, https or empty; and that one
// download delivers no more than its bound, whichever messages were delivered before.
#include "feedback/message.h"

#include "base/boundedtext.h"
#include "feedback/messagepass.h"

#include <QHash>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_support.h"
#include "qt_fuzzing.h"

namespace {

void checkPass(const QList<Feedback::Message> &messages) {
    const auto before = [](const QString &id) { return qHash(id) % 3 != 0; };
    const Feedback::MessagePass pass = Feedback::walkMessages(messages, before);
    fuzzing::require(pass.delivered.size() <= Feedback::maxRepeatsPerDownload + 1,
                     "delivered per download");
    for (int i = 0; i < pass.delivered.size(); ++i) {
        const Feedback::Message &message = messages.at(pass.delivered.at(i));
        const bool last = i + 1 == pass.delivered.size();
        fuzzing::require(before(message.id) ? message.permanent : last, "new message ends the pass");
        fuzzing::require(i == 0 || pass.delivered.at(i - 1) < pass.delivered.at(i), "feed order");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray body(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const Feedback::MessageAudience audience{QStringLiteral("1.2.0.0"), QStringLiteral("ubuntu-64"), 3,
                                             QDateTime(QDate(2026, 12, 13), QTime(12, 0), Qt::UTC)};
    const QList<Feedback::Message> messages = Feedback::parseMessages(body, audience);
    checkPass(messages);
    for (const Feedback::Message &message : messages) {
        fuzzing::require(!message.id.isEmpty() && message.id.size() <= Feedback::messageIdLimit, "id");
        fuzzing::require(!message.content.isEmpty(), "content");
        // A bounded text is as long as the card shows, and bounding it again changes nothing.
        const auto bounded = [](const QString &text, int length) {
            return text.toUcs4().size() <= length && Base::boundedText(text, length) == text;
        };
        fuzzing::require(bounded(message.title, Feedback::messageTitleLength), "bounded title");
        fuzzing::require(bounded(message.content, Feedback::messageContentLength), "bounded content");
        (void)Feedback::messageFlagKey(message.id);
        for (const Feedback::MessageAction &action : message.actions) {
            fuzzing::require(fuzzing::isWebAddressOrEmpty(action.url), "web actions");
            fuzzing::require(bounded(action.title, Feedback::messageActionTitleLength),
                             "bounded action title");
        }
    }
    return 0;
}
