// Reads arbitrary bytes as the message centre's feed. Besides crashes and sanitizer reports it
// checks what a delivered message promises: an id within the limit, content, and actions
// whose address is http, https or empty.
#include "feedback/message.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_support.h"
#include "qt_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray body(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const Feedback::MessageAudience audience{QStringLiteral("1.2.0.0"), QStringLiteral("ubuntu-64"), 3,
                                             QDateTime(QDate(2026, 12, 13), QTime(12, 0), Qt::UTC)};
    for (const Feedback::Message &message : Feedback::parseMessages(body, audience)) {
        fuzzing::require(!message.id.isEmpty() && message.id.size() <= Feedback::messageIdLimit, "id");
        fuzzing::require(!message.content.isEmpty(), "content");
        (void)Feedback::messageFlagKey(message.id);
        for (const Feedback::MessageAction &action : message.actions)
            fuzzing::require(fuzzing::isWebAddressOrEmpty(action.url), "web actions");
    }
    return 0;
}
