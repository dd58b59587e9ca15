#include "feedbacktesting.h"

#include "feedback/urlparams.h"

#include <QDesktopServices>
#include <QUrlQuery>

namespace FeedbackTesting {

namespace {

const QString site = QStringLiteral("https://127.0.0.1:9");

QString tracked(const QString &url)
{
    return Feedback::UrlParams::instance()->addParams(url);
}

} // namespace

QString TestLinks::appcastUrl() const { return site + "/app/appcast/sonvex.xml"; }
QString TestLinks::supportMailUrl() const { return QStringLiteral("mailto:support@quillsoft.test"); }
QString TestLinks::siteUrl() const { return tracked(site); }
QString TestLinks::plainSiteUrl() const { return site; }
QString TestLinks::storeUrl() const { return tracked(site + "/store"); }
QString TestLinks::helpCenterUrl() const { return tracked(site + "/howto/howto-convert-sonvex"); }
QString TestLinks::thanksPageUrl() const { return tracked(site + "/thanks-for-installing"); }
QString TestLinks::feedbackUrl() const { return tracked(QStringLiteral("https://127.0.0.2:9/")); }
QString TestLinks::facebookUrl() const { return site + "/facebook"; }
QString TestLinks::messagesUrl() const { return site + "/app/messages/sonvex.xml"; }
QString TestLinks::twitterUrl() const { return site + "/twitter"; }
QString TestLinks::youtubeUrl() const { return site + "/youtube"; }
QString TestLinks::redditUrl() const { return site + "/reddit"; }
QString TestLinks::siteRootAltUrl() const { return site + "/"; }
QString TestLinks::siteRootUrl() const { return site + "/"; }
QString TestLinks::brandName() const { return QStringLiteral("quillsoft"); }
QString TestLinks::crashReportUrl() const { return site + "/crash?key=test"; }
QString TestLinks::crashSettingsUrl() const { return site + "/app/settings/quillsonvex.crash.json"; }

void installTestLinks()
{
    Feedback::UrlParams::create(QStringLiteral("sonvex"), QStringLiteral("de"));
    Feedback::Links::setInstance(std::make_unique<TestLinks>());
}

PageCatcher::PageCatcher(const QStringList &schemes)
    : mSchemes(schemes)
{
    for (const QString &scheme : mSchemes)
        QDesktopServices::setUrlHandler(scheme, this, "open");
}

PageCatcher::~PageCatcher()
{
    for (const QString &scheme : mSchemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

void PageCatcher::open(const QUrl &url)
{
    pages << url;
}

void RecordingSender::send(const Feedback::HitRequest &request)
{
    QMutexLocker lock(&mMutex);
    mRequests << request;
}

QList<Feedback::HitRequest> RecordingSender::requests() const
{
    QMutexLocker lock(&mMutex);
    return mRequests;
}

QList<QList<QPair<QString, QString>>> RecordingSender::queries() const
{
    QList<QList<QPair<QString, QString>>> result;
    for (const Feedback::HitRequest &request : requests())
        result << QUrlQuery(QUrl(request.url)).queryItems(QUrl::FullyDecoded);
    return result;
}

} // namespace FeedbackTesting
