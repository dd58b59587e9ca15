#pragma once

#include <QString>

#include <memory>

namespace Feedback {

// The product's web addresses. Shared update and feedback code holds no address itself: the
// application installs one implementation at start-up and readers ask it for an address
// each time they need one. Getters are const and never fail. GUI thread only; the installed
// object is set during start-up before any reader runs.
class Links
{
public:
    // The order of the getters, then the destructor, is part of the interface: products
    // derive from it.
    [[nodiscard]] virtual QString appcastUrl() const = 0;
    [[nodiscard]] virtual QString supportMailUrl() const = 0; // "mailto:..." without a query
    [[nodiscard]] virtual QString siteUrl() const = 0; // with source and locale items
    [[nodiscard]] virtual QString plainSiteUrl() const = 0;
    [[nodiscard]] virtual QString storeUrl() const = 0; // with source and locale items
    [[nodiscard]] virtual QString helpCenterUrl() const = 0; // with source and locale items
    [[nodiscard]] virtual QString thanksPageUrl() const = 0; // with source and locale items
    [[nodiscard]] virtual QString feedbackUrl() const = 0; // with source and locale items
    [[nodiscard]] virtual QString facebookUrl() const = 0;
    [[nodiscard]] virtual QString messagesUrl() const = 0;
    [[nodiscard]] virtual QString twitterUrl() const = 0;
    [[nodiscard]] virtual QString youtubeUrl() const = 0;
    [[nodiscard]] virtual QString redditUrl() const = 0;
    [[nodiscard]] virtual QString siteRootUrl() const = 0;
    [[nodiscard]] virtual QString siteRootAltUrl() const = 0; // the same text as siteRootUrl
    [[nodiscard]] virtual QString brandName() const = 0; // a word, not an address
    [[nodiscard]] virtual QString crashReportUrl() const = 0;
    [[nodiscard]] virtual QString crashSettingsUrl() const = 0;
    virtual ~Links() = default;

    // The installed object, owned here; null until setInstance.
    [[nodiscard]] static Links *instance();
    // Takes `links` over (leaving it empty) and then destroys the object installed before.
    // An empty pointer just removes the installed object.
    static void setInstance(std::unique_ptr<Links> &&links);
};

} // namespace Feedback
