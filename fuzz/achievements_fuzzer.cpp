// Reads arbitrary bytes as the achievements feed; every logo and page address it keeps must be
// http, https or empty.
#include "feedback/gamification.h"

#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_support.h"
#include "qt_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray body(reinterpret_cast<const char *>(data), static_cast<int>(size));
    for (const Feedback::Achievement &achievement : Feedback::parseAchievements(body)) {
        fuzzing::require(fuzzing::isWebAddressOrEmpty(achievement.logo), "logo address");
        fuzzing::require(fuzzing::isWebAddressOrEmpty(achievement.url), "page address");
    }
    return 0;
}
