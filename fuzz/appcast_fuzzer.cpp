// Reads arbitrary bytes as the appcast of an update check, as beta and non-beta user, and
// makes the log text of the body. Besides crashes and sanitizer reports it checks that an
// offer always names a newer version and never an address that is not http or https.
#include "softwareupdate/appcast.h"

#include "base/version.h"

#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "qt_fuzzing.h"

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken promise: %s\n", what);
        std::abort();
    }
}

bool isWebAddressOrEmpty(const QString &text) {
    if (text.isEmpty())
        return true;
    const QString scheme = QUrl(text).scheme();
    return scheme == "http" || scheme == "https";
}

void read(const QByteArray &body, bool beta) {
    SoftwareUpdate::AppcastRules rules;
    rules.appVersion = QStringLiteral("1.0");
    rules.platform = QStringLiteral("ubuntu-64");
    rules.betaAccessEnabled = beta;
    rules.skipVersion = beta ? QString() : QStringLiteral("1.5");
    rules.mustInstallByHand = [] { return false; };
    const SoftwareUpdate::AppcastOutcome outcome = SoftwareUpdate::readAppcast(body, rules);
    if (outcome.kind != SoftwareUpdate::AppcastOutcome::Offer)
        return;
    check(Base::Version::isLess(rules.appVersion, outcome.patch.version), "offers newer only");
    check(isWebAddressOrEmpty(outcome.patch.archiveUrl), "archive is a web address");
    check(isWebAddressOrEmpty(outcome.patch.link), "link is a web address");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzing::initQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray body(reinterpret_cast<const char *>(data), static_cast<int>(size));
    read(body, false);
    read(body, true);
    (void)SoftwareUpdate::feedBodyForLog(body);
    return 0;
}
