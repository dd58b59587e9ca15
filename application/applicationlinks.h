#pragma once

#include "application/quill/familylinks.h"

namespace QuillSonvex {

// The product's own addresses: its feeds, store, how-to and tutorial pages. The start-up
// chain installs one as Feedback::Links; readers ask Feedback::Links::instance or
// Quill::ApplicationLinks::instance for it each time. GUI thread only.
//
// The service addresses (appcast, messages, advertisement feed, crash upload) read the
// settings key named below first, so tests and offline machines can point them at another
// server.
class ApplicationLinks : public Quill::ApplicationLinks
{
public:
    static constexpr const char *appcastKey = "Links/appcastUrl";
    static constexpr const char *messagesKey = "Links/messagesUrl";
    static constexpr const char *advertisementKey = "Links/advertisementUrl";
    static constexpr const char *crashReportKey = "Links/crashReportUrl";

    [[nodiscard]] QString appcastUrl() const override;
    [[nodiscard]] QString storeUrl() const override;      // tracked
    [[nodiscard]] QString helpCenterUrl() const override; // tracked
    [[nodiscard]] QString messagesUrl() const override;
    // The crash service's minidump upload; this platform's crash hooks send nothing to it.
    [[nodiscard]] QString crashReportUrl() const override;
    [[nodiscard]] QString crashSettingsUrl() const override;
    ~ApplicationLinks() override;
    [[nodiscard]] QString videoTutorialUrl() const override; // tracked
    [[nodiscard]] QString advertisementUrl() const override;
    [[nodiscard]] QString emptyUrl22() const override;
    [[nodiscard]] QString emptyUrl23() const override;
};

} // namespace QuillSonvex
