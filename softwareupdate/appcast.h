#pragma once

#include "softwareupdate/patch.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace SoftwareUpdate {

// What the reader needs to know about us.
struct AppcastRules
{
    // The installed version; only newer versions are offered.
    QString appVersion;
    // Compared exactly with an enclosure's "sparkle:os".
    QString platform;
    bool betaAccessEnabled = false;
    // Versions up to this one are passed over; empty for none (checks the user asked for).
    QString skipVersion;
    // Whether an offer with an archive must still be fetched by hand. Called at most once
    // per item, only for items that have an archive.
    std::function<bool()> mustInstallByHand;
};

// How one appcast reads: an offer, nothing newer, or a feed we cannot read.
struct AppcastOutcome
{
    enum Kind { Offer, NoUpdate, Unreadable };

    // A body refused unread: not well-formed, or larger or deeper than Base::XmlBounds
    // allows ("can't read xml data").
    [[nodiscard]] static AppcastOutcome refused();
    // A reading that threw ("xml parse exception").
    [[nodiscard]] static AppcastOutcome threw();

    Kind kind = NoUpdate;
    // Filled for Offer only.
    Patch patch;
    // For Unreadable: "can't read xml data", "invalid xml data" or "xml parse exception".
    QString error;
};

// Reads the appcast `body`: the newest item (items come newest first, the scan stops at the
// first one not newer than ours) with an enclosure for our platform becomes the offer, the
// newer items after it add their release notes. A body larger or deeper than Base::XmlBounds
// allows (1 MiB, 256 levels) is refused unread, as AppcastOutcome::refused(). Never throws; calls only
// `rules.mustInstallByHand`. Any thread; the reading takes time, so not the GUI thread's.
[[nodiscard]] AppcastOutcome readAppcast(const QByteArray &body, const AppcastRules &rules);

// `body` for a log line: up to the first NUL byte, cut to 2 KiB, read as UTF-8, with control
// characters and backslashes escaped so that it stays on one line and cannot fake records.
[[nodiscard]] QString feedBodyForLog(const QByteArray &body);

} // namespace SoftwareUpdate
