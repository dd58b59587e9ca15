/*
 * Connects the advertisement feed to the Qt side. Creating the object starts the provider's
 * background load, and the result reaches providerInitialized through a callback bound with
 * Base::Dispatch::bind. retreive then picks an advertisement for a placement, fetches its banner
 * picture in a job, and emits retreived with the id, url, text and picture. Requests are rationed
 * by launch count, visibility and an interval on the clock. Banners are cached by address, with
 * the most recently used ones kept, and addresses whose bytes give no showable picture are
 * remembered and skipped.
 */
#include "feedback/advertisement.h"

#include "base/dispatch.h"
#include "util/make_shared_helper.h"
#include "base/platform.h"
#include "feedback/bannerpicture.h"
#include "feedback/feedjob.h"
#include "feedback/launchstatistics.h"
#include "feedback/message.h"

#include <QLocale>
#include <QMutex>
#include <QWeakPointer>

#include <utility>

namespace Feedback {

namespace {

using vantel::advertisement::provider;

QMutex instanceMutex;
// Weak, so instance returns null once the last strong owner has dropped the object.
QWeakPointer<Advertisement> lastCreated; // guarded by instanceMutex

// Makes registerMetaTypesAtStartup run during the static initialization of this file.
const int registered = (registerMetaTypesAtStartup(), 0);

// What one banner download came to.
struct BannerJob
{
    // False when the download failed: nothing is known of the banner yet.
    bool settled = false;
    // Decoded on the job's thread at most at the banner's size; null when the bytes are no
    // picture the window can show (decodeBanner).
    QImage picture;
};

// What one banner download brought, for the decode.
struct BannerBytes
{
    FetchResult result = FetchResult::Failed;
    std::string bytes;
};

BannerBytes fetchBanner(const std::shared_ptr<Fetcher> &fetcher, const std::string &url)
{
    BannerBytes fetched;
    fetched.result = fetchWithin(fetcher.get(), url, pictureSizeLimit, fetched.bytes);
    return fetched;
}

BannerJob decodeBannerBytes(const BannerBytes &fetched)
{
    switch (fetched.result) {
    case FetchResult::Fetched:
        return {true, decodeBanner(fetched.bytes)};
    // A banner over pictureSizeLimit is settled with a null picture, so it is refused like
    // undecodable bytes. Only a failed download stays unsettled.
    case FetchResult::TooLarge:
        return {true, QImage()};
    case FetchResult::Failed:
        break;
    }
    return {};
}

QString fromUcs4(const std::wstring &text)
{
    return QString::fromUcs4(reinterpret_cast<const uint *>(text.data()), int(text.size()));
}

} // namespace

QSharedPointer<Advertisement> Advertisement::create(std::shared_ptr<Fetcher> fetcher,
                                                    const QString &shortName,
                                                    const QString &version,
                                                    const QString &feedUrl,
                                                    std::shared_ptr<const Base::Clock> clock)
{
    QSharedPointer<Advertisement> made =
        QSharedPointer<vantel::MakeSharedHelper<Advertisement>>::create(
            std::move(fetcher), shortName, version, feedUrl,
            clock ? std::move(clock) : Base::Clock::steady());
    QMutexLocker lock(&instanceMutex);
    // Each create replaces the object that instance returns, even while an older one still lives.
    lastCreated = made;
    return made;
}

QSharedPointer<Advertisement> Advertisement::create(const vantel::http::HttpApplicationContext &context,
                                                    const QString &shortName,
                                                    const QString &version,
                                                    const QString &feedUrl)
{
    return create(std::make_shared<HttpFetcher>(context), shortName, version, feedUrl);
}

Advertisement *Advertisement::instance()
{
    QMutexLocker lock(&instanceMutex);
    // The strong reference ends on return, so the raw pointer is valid only while some other owner
    // holds the object.
    return lastCreated.toStrongRef().data();
}

Advertisement::Advertisement(std::shared_ptr<Fetcher> fetcher, const QString &shortName,
                             const QString &version, const QString &feedUrl,
                             std::shared_ptr<const Base::Clock> clock)
    : mFetcher(std::move(fetcher))
    , mClock(std::move(clock))
{
    // A locale name such as "de_AT" splits into language "de" and region "AT". A missing part is
    // empty, which listContains treats as accepting every list.
    const QStringList locale = QLocale::system().name().split(QLatin1Char('_'));
    const QString language = locale.value(0);
    const QString region = locale.value(1);

    provider::callback done = Base::Dispatch::bind(&Advertisement::providerInitialized, this);
    // The loader holds its own reference to the fetcher, never this object's.
    provider::fetch_function fetch = [fetcher = mFetcher](const std::string &url,
                                                          std::size_t limit, std::string &body) {
        return fetchBounded(fetcher.get(), url, limit, body);
    };
    provider::start(fetch, feedUrl.toStdString(), shortName.toStdString(),
                    Base::Platform::platform().toStdString(), version.toStdString(),
                    region.toStdString(), language.toStdString(), done);
}

Advertisement::~Advertisement() = default;

void Advertisement::setEnabled(bool enabled)
{
    if (mEnabled == enabled)
        return;
    mEnabled = enabled;
    emit adEnabledChanged();
}

void Advertisement::setVisible(bool visible)
{
    if (mVisible == visible)
        return;
    mVisible = visible;
    emit visibleChanged();
}

void Advertisement::retreive(const QString &context)
{
    // The first two runs never request, and while the banner is hidden requests wait for the tenth
    // run.
    const int run = LaunchStatistics::runCount();
    if (!mEnabled || run <= 2)
        return;
    if (!mVisible && run < 10)
        return;
    const qint64 interval = mVisible ? visibleIntervalSeconds : hiddenIntervalSeconds;
    const qint64 now = mClock->now();
    // Whole seconds are compared with <=, so a gap of the interval plus 0.9 seconds is still
    // refused. The timestamp is set only when a request goes through.
    if (mLastRequestMs && (now - *mLastRequestMs) / 1000 <= interval)
        return;
    mLastRequestMs = now;
    retreiveIgnoringRestrictions(context);
}

void Advertisement::retreiveIgnoringRestrictions(const QString &context)
{
    // Nothing happens until the feed has loaded.
    if (!mProvider)
        return;
    boost::shared_ptr<vantel::advertisement::instance> chosen = mProvider->get(context.toStdString());
    if (!chosen)
        return;
    const QString bannerUrl = QString::fromStdString(chosen->bannerUrl());
    if (bannerUrl.isEmpty())
        return;
    if (mRefusedBanners.contains(bannerUrl))
        return;
    const auto cached = mBanners.constFind(bannerUrl);
    if (cached != mBanners.constEnd()) {
        // A cache hit moves the banner to the recent end of the order before the advertisement is
        // emitted.
        const QPixmap banner = *cached;
        keepBanner(bannerUrl, banner);
        emitAd(*chosen, banner);
        return;
    }
    // Every miss starts a download, also while one for the same banner runs: the rationed
    // caller asks at most once in 30 seconds, so trying a failed banner again costs little.
    runPictureJob(
        this, [fetcher = mFetcher, url = chosen->bannerUrl()] { return fetchBanner(fetcher, url); },
        &decodeBannerBytes, BannerJob(),
        [this, bannerUrl, chosen](const BannerJob &job) {
            // A failed download emits nothing and leaves the address free for another attempt.
            if (!job.settled)
                return;
            // Bytes that are no picture the window can show stay so: the address is remembered
            // and not fetched again. An advertisement without its picture would show an empty
            // box, so none is emitted.
            if (job.picture.isNull()) {
                mRefusedBanners.insert(bannerUrl);
                return;
            }
            const QPixmap banner = QPixmap::fromImage(job.picture);
            keepBanner(bannerUrl, banner);
            emitAd(*chosen, banner);
        });
}

void Advertisement::keepBanner(const QString &url, const QPixmap &banner)
{
    // Moving the address to the end keeps the least recently used one at the front, which is
    // evicted first once more than bannersKept are held.
    mBannerOrder.removeOne(url);
    mBannerOrder.append(url);
    mBanners.insert(url, banner);
    while (mBannerOrder.size() > bannersKept)
        mBanners.remove(mBannerOrder.takeFirst());
}

void Advertisement::providerInitialized(provider::State state,
                                        boost::shared_ptr<vantel::advertisement::provider> loaded)
{
    // A failed load leaves mProvider null, so every later retreive does nothing; nothing here
    // starts another load.
    if (state != provider::Loaded || !loaded)
        return;
    mProvider = std::move(loaded);
    emit initialized();
}

void Advertisement::emitAd(const vantel::advertisement::instance &chosen, const QPixmap &banner)
{
    // Checked again at emit time, since a download can finish after setEnabled(false).
    if (!mEnabled)
        return;
    Ad ad;
    ad.valid = true;
    ad.id = QString::fromStdString(chosen.id());
    ad.url = QString::fromStdString(chosen.url());
    // Text that is not valid UTF-8 arrives as empty wide text and so becomes an empty string.
    ad.text = fromUcs4(chosen.wideText());
    ad.banner = banner;
    emit retreived(ad);
}

} // namespace Feedback
