// Reads arbitrary bytes as the achievements feed; every logo and page address it keeps must be
// http, https or empty.
#include "feedback/gamification.h"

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

bool isWebAddressOrEmpty(const QString &text) {
    const QString scheme = QUrl(text, QUrl::TolerantMode).scheme().toLower();
    return text.isEmpty() || scheme == "http" || scheme == "https";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzing::initQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray body(reinterpret_cast<const char *>(data), static_cast<int>(size));
    for (const Feedback::Achievement &achievement : Feedback::parseAchievements(body)) {
        check(isWebAddressOrEmpty(achievement.logo), "logo address");
        check(isWebAddressOrEmpty(achievement.url), "page address");
    }
    return 0;
}
