#pragma once

#include "base/clock.h"
#include "feedback/adfeed.h"
#include "feedback/fetcher.h"
#include "feedback/httpfetcher.h"

#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace Feedback {

// One advertisement as the interface shows it.
struct Ad
{
    bool valid = false; // true in every record the front emits
    QString id;
    QString url;
    QString text;
    QPixmap banner; // null when the banner is no picture
};

// The Qt side of the advertisement feed: loads the feed at construction and, when asked,
// chooses an advertisement, fetches its banner (later requests use the cache of the last
// bannersKept pictures; a download that failed is tried again by the next request, while a
// banner that is no picture the window can show is never fetched again) and emits retreived. Requests through retreive are rationed:
// none in the first two runs, one per 30 seconds while the advertisement area is visible,
// one per 180 seconds from run 10 on while it is hidden. GUI thread; feed and banners load
// off it and results for a destroyed object are dropped.
class Advertisement : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY adEnabledChanged)
    Q_PROPERTY(bool visible READ visible WRITE setVisible NOTIFY visibleChanged)
public:
    static constexpr int visibleIntervalSeconds = 30;
    static constexpr int hiddenIntervalSeconds = 180;
    // Pictures kept for the banners used last; an older one is fetched again when chosen.
    static constexpr int bannersKept = 4;

    // Makes the object that instance() returns; the caller keeps the only strong reference.
    // `clock` times the rationing (the steady clock when null).
    [[nodiscard]] static QSharedPointer<Advertisement>
    create(std::shared_ptr<Fetcher> fetcher, const QString &shortName, const QString &version,
           const QString &feedUrl, std::shared_ptr<const Base::Clock> clock = nullptr);
    // The same over the application's HTTP client: fetches use copies of `context` with short
    // time-outs, so the context may go before the jobs end.
    [[nodiscard]] static QSharedPointer<Advertisement>
    create(const vantel::http::HttpApplicationContext &context, const QString &shortName,
           const QString &version, const QString &feedUrl);
    // The live object made last by create, or null; no ownership.
    [[nodiscard]] static Advertisement *instance();

    ~Advertisement() override;

    [[nodiscard]] bool enabled() const { return mEnabled; }
    void setEnabled(bool enabled);
    [[nodiscard]] bool visible() const { return mVisible; }
    void setVisible(bool visible);

    // The rationed request for the placement `context`.
    Q_INVOKABLE void retreive(const QString &context = QString());
    // The request without rationing; emits nothing while `enabled` is false.
    Q_INVOKABLE void retreiveIgnoringRestrictions(const QString &context = QString());

signals:
    void adEnabledChanged();
    void visibleChanged();
    void initialized();
    void retreived(const Feedback::Ad &ad);

protected:
    Advertisement(std::shared_ptr<Fetcher> fetcher, const QString &shortName,
                  const QString &version, const QString &feedUrl,
                  std::shared_ptr<const Base::Clock> clock);

private:
    void providerInitialized(vantel::advertisement::provider::State state,
                             boost::shared_ptr<vantel::advertisement::provider> provider);
    void emitAd(const vantel::advertisement::instance &chosen, const QPixmap &banner);
    // Stores `banner` as the one used last, dropping the oldest beyond bannersKept.
    void keepBanner(const QString &url, const QPixmap &banner);

    const std::shared_ptr<Fetcher> mFetcher; // shared with the loader and the banner jobs
    const std::shared_ptr<const Base::Clock> mClock;
    boost::shared_ptr<vantel::advertisement::provider> mProvider;
    QMap<QString, QPixmap> mBanners; // by banner address, at most bannersKept
    QStringList mBannerOrder;        // mBanners' addresses, the one used last at the end
    QSet<QString> mRefusedBanners;   // addresses whose bytes are no picture the window can show
    bool mEnabled = true;
    bool mVisible = true;
    std::optional<qint64> mLastRequestMs;
};

} // namespace Feedback

Q_DECLARE_METATYPE(Feedback::Ad)
