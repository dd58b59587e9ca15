/*
 * Supplies the family's shared link addresses as fixed strings, some passed through the installed
 * URL parameter object for tracking, plus hooks that register the social-link icon bundle and find
 * the installed links object. The tracked getters and overridable read global state on every call,
 * so their result follows whatever UrlParams instance or settings are current at that moment.
 */
#include "application/quill/familylinks.h"

#include "assets/assets.h"
#include "feedback/urlparams.h"

#include <QSettings>

namespace Quill {

namespace {

// The site root without a trailing slash; siteRootUrl adds one, and the tracked getters append
// their paths to it.
const QString site = QStringLiteral("http://www.quillsoft.example");

} // namespace

QString ApplicationLinks::supportMailUrl() const
{
    return QStringLiteral("mailto:support@quillsoft.example");
}

QString ApplicationLinks::siteUrl() const
{
    return tracked(site);
}

QString ApplicationLinks::plainSiteUrl() const
{
    return site;
}

QString ApplicationLinks::thanksPageUrl() const
{
    return tracked(site + QStringLiteral("/thanks-for-installing"));
}

QString ApplicationLinks::feedbackUrl() const
{
    return tracked(QStringLiteral("http://feedback.quillsoft.example"));
}

QString ApplicationLinks::facebookUrl() const
{
    return QStringLiteral("http://www.facebook.example/quillsoft");
}

QString ApplicationLinks::twitterUrl() const
{
    return QStringLiteral("https://twitter.example/quillsoft");
}

QString ApplicationLinks::youtubeUrl() const
{
    return QStringLiteral("https://www.youtube.example/channel/quillsoft-channel");
}

QString ApplicationLinks::redditUrl() const
{
    return QStringLiteral("https://www.reddit.example/r/quillsoftapps/");
}

QString ApplicationLinks::siteRootUrl() const
{
    return site + QLatin1Char('/');
}

QString ApplicationLinks::siteRootAltUrl() const
{
    // Gives the same address as siteRootUrl.
    return siteRootUrl();
}

QString ApplicationLinks::brandName() const
{
    return QStringLiteral("quillsoft");
}

QString ApplicationLinks::donationUrl() const
{
    return QStringLiteral(
        "https://www.paypal.example/cgi-bin/webscr?cmd=_s-xclick&hosted_button_id=QUILLSOFT0001");
}

QString ApplicationLinks::instagramUrl() const
{
    return QStringLiteral("https://www.instagram.example/appsquillsoft/");
}

void ApplicationLinks::initResources()
{
    QuillSonvex::initSocialLinkResources();
}

void ApplicationLinks::cleanupResources()
{
    QuillSonvex::cleanupSocialLinkResources();
}

ApplicationLinks *ApplicationLinks::instance()
{
    // The dynamic_cast gives null when no links object is installed or the installed one is of
    // another type.
    return dynamic_cast<ApplicationLinks *>(Feedback::Links::instance());
}

QString ApplicationLinks::tracked(const QString &url)
{
    // The crash hooks read addresses before start-up makes the parameters; a tracked getter
    // read that early gets its plain address rather than a crash.
    const auto *params = Feedback::UrlParams::instance();
    // With no parameters installed, the address comes back unchanged.
    return params ? params->addParams(url) : url;
}

QString ApplicationLinks::overridable(const char *key, const QString &url)
{
    const QSettings settings;
    const QString name = QLatin1String(key);
    // Uses contains rather than a default value, so a key that is present but holds an empty
    // string still replaces the address.
    return settings.contains(name) ? settings.value(name).toString() : url;
}

} // namespace Quill
