#pragma once

#include "feedback/links.h"

#include <QString>

namespace Quill {

// The addresses every product of the family shares: site, feedback site, support mailbox and
// social pages. A product derives from it and adds its own feeds and pages. Hosts are
// placeholders under the reserved ".example" domain until the maker's are known.
//
// Getters never fail and change nothing. The ones that say "tracked" pass their address
// through the installed Feedback::UrlParams (source, and the language unless English) and
// give the plain address while none is installed. GUI thread only.
class ApplicationLinks : public Feedback::Links
{
public:
    [[nodiscard]] QString supportMailUrl() const override;
    [[nodiscard]] QString siteUrl() const override; // tracked
    [[nodiscard]] QString plainSiteUrl() const override;
    [[nodiscard]] QString thanksPageUrl() const override; // tracked
    [[nodiscard]] QString feedbackUrl() const override;   // tracked
    [[nodiscard]] QString facebookUrl() const override;
    [[nodiscard]] QString twitterUrl() const override;
    [[nodiscard]] QString youtubeUrl() const override;
    [[nodiscard]] QString redditUrl() const override;
    [[nodiscard]] QString siteRootUrl() const override;
    [[nodiscard]] QString siteRootAltUrl() const override;
    [[nodiscard]] QString brandName() const override;

    // The product's video tutorial page (tracked).
    [[nodiscard]] virtual QString videoTutorialUrl() const = 0;
    // The advertisement feed the family's banner service reads.
    [[nodiscard]] virtual QString advertisementUrl() const = 0;
    // Reserved places of the family's interface; empty in every product so far.
    [[nodiscard]] virtual QString emptyUrl22() const = 0;
    [[nodiscard]] virtual QString emptyUrl23() const = 0;

    // The maker's donation page.
    [[nodiscard]] QString donationUrl() const;
    [[nodiscard]] QString instagramUrl() const;

    // Register and remove the bundle of social-link icons (":/image/status-facebook.png" and the
    // globe, Reddit, Twitter and YouTube ones, each also "@2x") that the links are shown with.
    // Registering again changes nothing; one removal takes the bundle away.
    static void initResources();
    static void cleanupResources();

    // The installed Feedback::Links object when it is one of the family, else null (also
    // before anything is installed). No ownership.
    [[nodiscard]] static ApplicationLinks *instance();

protected:
    // `url` with the tracking items of the installed Feedback::UrlParams, if any.
    [[nodiscard]] static QString tracked(const QString &url);
    // The address stored under `key` in the application's settings when the key is there
    // (even empty), else `url`: lets tests and offline machines point a feed elsewhere.
    [[nodiscard]] static QString overridable(const char *key, const QString &url);
};

} // namespace Quill
