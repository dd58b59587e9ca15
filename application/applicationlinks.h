#pragma once

#include "application/familylinks.h"

namespace QuillSonvex {

// The product's own addresses: its feeds, store, how-to and tutorial pages. The start-up
// chain installs one as Feedback::Links; readers ask Feedback::Links::instance or
// Quill::ApplicationLinks::instance for it each time. GUI thread only.
//
// The three fetched addresses (appcast, messages, advertisement feed) read the settings key
// named below first, so tests and offline machines can point them at another server.
class ApplicationLinks : public Quill::ApplicationLinks
{
public:
    static constexpr const char *appcastKey = "Links/appcastUrl";
    static constexpr const char *messagesKey = "Links/messagesUrl";
    static constexpr const char *advertisementKey = "Links/advertisementUrl";

    [[nodiscard]] QString appcastUrl() const override;
    [[nodiscard]] QString storeUrl() const override;      // tracked
    [[nodiscard]] QString helpCenterUrl() const override; // tracked
    [[nodiscard]] QString messagesUrl() const override;
    // No crash reports are sent from this platform: empty.
    [[nodiscard]] QString crashReportUrl() const override;
    [[nodiscard]] QString crashSettingsUrl() const override;
    [[nodiscard]] QString videoTutorialUrl() const override; // tracked
    [[nodiscard]] QString advertisementUrl() const override;
};

} // namespace QuillSonvex
