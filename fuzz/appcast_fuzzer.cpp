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

#include "fuzz_support.h"
#include "qt_fuzzing.h"

namespace {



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
    fuzzing::require(Base::Version::isLess(rules.appVersion, outcome.patch.version), "offers newer only");
    fuzzing::require(fuzzing::isWebAddressOrEmpty(outcome.patch.archiveUrl), "archive is a web address");
    fuzzing::require(fuzzing::isWebAddressOrEmpty(outcome.patch.link), "link is a web address");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray body(reinterpret_cast<const char *>(data), static_cast<int>(size));
    read(body, false);
    read(body, true);
    (void)SoftwareUpdate::feedBodyForLog(body);
    return 0;
}
