// Reads arbitrary bytes as the message centre's feed. Besides crashes and sanitizer reports it
// checks what a delivered message promises: an id within the limit, content, and actions
// whose address is http, https or empty.
#include "feedback/message.h"

#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "qt_fuzzing.h"

namespace {

void check(bool condition, const char *what) {
    if (!condition) {
        std::fprintf(stderr, "broken promise: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzing::initQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray body(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const Feedback::MessageAudience audience{QStringLiteral("1.2.0.0"), QStringLiteral("ubuntu-64"), 3,
                                             QDateTime(QDate(2026, 12, 13), QTime(12, 0), Qt::UTC)};
    for (const Feedback::Message &message : Feedback::parseMessages(body, audience)) {
        check(!message.id.isEmpty() && message.id.size() <= Feedback::messageIdLimit, "id");
        check(!message.content.isEmpty(), "content");
        (void)Feedback::messageFlagKey(message.id);
        for (const Feedback::MessageAction &action : message.actions) {
            const QString scheme = QUrl(action.url, QUrl::TolerantMode).scheme().toLower();
            check(action.url.isEmpty() || scheme == "http" || scheme == "https", "web actions");
        }
    }
    return 0;
}
