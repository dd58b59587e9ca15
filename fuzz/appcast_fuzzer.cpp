// Reads arbitrary bytes as the appcast of an update check, as beta and non-beta user, and
// makes the log text of the body. Besides crashes and sanitizer reports it checks that an
// offer always names a newer version, only addresses that pass the rule for network
// addresses, and shows its notes and requirement with no cluster Qt cannot break longer than
// the bound and no bidi control left open at a tag.
#include "softwareupdate/appcast.h"

#include "softwareupdate/releasenotes.h"

#include "base/version.h"

#include <QColor>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_support.h"
#include "qt_fuzzing.h"
#include "shown_text.h"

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
    fuzzing::require(fuzzing::passesAddressRule(outcome.patch.archiveUrl), "archive passes the rule");
    fuzzing::require(fuzzing::passesAddressRule(outcome.patch.link), "link passes the rule");
    const QString notes = SoftwareUpdate::releaseNotesHtml(outcome.patch, 9, QColor(Qt::white));
    fuzzing::require(fuzzing::clustersWithinBounds(notes), "shown clusters within the bound");
    fuzzing::require(fuzzing::directionsClosed(notes, true), "shown bidi controls closed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray body(reinterpret_cast<const char *>(data), static_cast<int>(size));
    read(body, false);
    read(body, true);
    (void)SoftwareUpdate::feedBodyForLog(body);
    return 0;
}
