#include "feedback/advertisement.h"

#include "base/dispatch.h"
#include "util/make_shared_helper.h"
#include "base/platform.h"
#include "feedback/launchstatistics.h"
#include "feedback/message.h"

#include <QFutureWatcher>
#include <QLocale>
#include <QMutex>
#include <QWeakPointer>
#include <QtConcurrent>

#include <utility>

namespace Feedback {

namespace {

using vantel::advertisement::provider;

QMutex instanceMutex;
QWeakPointer<Advertisement> lastCreated; // guarded by instanceMutex

const int registered = (registerMetaTypesAtStartup(), 0);

// The result of one banner job.
struct InternalAd
{
    bool downloaded = false;
    boost::shared_ptr<vantel::advertisement::instance> chosen;
    QImage banner; // decoded on the job's thread; null when the bytes are no picture
};

InternalAd fetchInternalAd(const std::shared_ptr<Fetcher> &fetcher,
                           boost::shared_ptr<vantel::advertisement::instance> chosen)
{
    InternalAd result;
    result.chosen = std::move(chosen);
    if (!result.chosen || result.chosen->bannerUrl().empty())
        return result;
    std::string bytes;
    if (!fetchBounded(fetcher.get(), result.chosen->bannerUrl(), pictureSizeLimit, bytes))
        return result;
    result.downloaded = true;
    result.banner = decodePicture(bytes);
    return result;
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
    return lastCreated.toStrongRef().data();
}

Advertisement::Advertisement(std::shared_ptr<Fetcher> fetcher, const QString &shortName,
                             const QString &version, const QString &feedUrl,
                             std::shared_ptr<const Base::Clock> clock)
    : mFetcher(std::move(fetcher))
    , mClock(std::move(clock))
{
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
    const int run = LaunchStatistics::runCount();
    if (!mEnabled || run <= 2)
        return;
    if (!mVisible && run < 10)
        return;
    const qint64 interval = mVisible ? visibleIntervalSeconds : hiddenIntervalSeconds;
    const qint64 now = mClock->now();
    if (mLastRequestMs && (now - *mLastRequestMs) / 1000 <= interval)
        return;
    mLastRequestMs = now;
    retreiveIgnoringRestrictions(context);
}

void Advertisement::retreiveIgnoringRestrictions(const QString &context)
{
    if (!mProvider)
        return;
    boost::shared_ptr<vantel::advertisement::instance> chosen = mProvider->get(context.toStdString());
    if (!chosen)
        return;
    const QString bannerUrl = QString::fromStdString(chosen->bannerUrl());
    const auto cached = mBanners.constFind(bannerUrl);
    if (cached != mBanners.constEnd()) {
        if (!cached->isNull())
            emitAd(*chosen, *cached);
        return;
    }
    auto *watcher = new QFutureWatcher<InternalAd>(this);
    connect(watcher, &QFutureWatcher<InternalAd>::finished, this, [this, watcher] {
        const InternalAd result = watcher->result();
        watcher->deleteLater();
        if (!result.downloaded || !result.chosen)
            return;
        const QPixmap banner = QPixmap::fromImage(result.banner);
        // A picture that is no picture, or one refused for its size, is kept as such so it
        // is not fetched again; an advertisement without its picture would show an empty box.
        mBanners.insert(QString::fromStdString(result.chosen->bannerUrl()), banner);
        if (!banner.isNull())
            emitAd(*result.chosen, banner);
    });
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), fetchInternalAd, mFetcher,
                                         std::move(chosen)));
}

void Advertisement::providerInitialized(provider::State state,
                                        boost::shared_ptr<vantel::advertisement::provider> loaded)
{
    if (state != provider::Loaded || !loaded)
        return;
    mProvider = std::move(loaded);
    emit initialized();
}

void Advertisement::emitAd(const vantel::advertisement::instance &chosen, const QPixmap &banner)
{
    if (!mEnabled)
        return;
    Ad ad;
    ad.valid = true;
    ad.id = QString::fromStdString(chosen.id());
    ad.url = QString::fromStdString(chosen.url());
    ad.text = fromUcs4(chosen.wideText());
    ad.banner = banner;
    emit retreived(ad);
}

} // namespace Feedback
