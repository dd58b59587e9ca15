/*
 * Keeps one counter per id in QSettings and announces, one at a time and spaced apart, each
 * achievement limit a counter crosses. The constructor starts the feed download on the pool. Until
 * onFeedLoaded stores the parsed achievements, counter moves wait in mMovesWhileLoading. A crossed
 * limit queues its key in mUnlockQueue at once and starts a logo job unless that logo is held or
 * loading. The timer's unlockTimeout emits unlocked for the queue's head only once its logo has
 * arrived and the spacing has passed. create keeps a weak reference to the newest service for
 * instance().
 */
#include "feedback/gamification.h"

#include "base/boundedxml.h"
#include "base/log.h"
#include "util/make_shared_helper.h"
#include "feedback/feedjob.h"
#include "feedback/urlparams.h"

#include <QDomDocument>
#include <QDomElement>
#include <QGuiApplication>
#include <QMutex>
#include <QSettings>
#include <QTimer>
#include <QWeakPointer>

#include <algorithm>
#include <limits>
#include <utility>

namespace Feedback {

namespace {

QMutex instanceMutex;
// Weak, so instance() gives null once the caller's strong reference is gone rather than keeping
// the service alive.
QWeakPointer<Gamification> lastCreated; // guarded by instanceMutex

QString counterKey(const QString &id)
{
    return QStringLiteral("Gamification/") + id;
}

// A counter never written reads as 0.
int readCounter(const QString &id)
{
    return QSettings().value(counterKey(id), 0).toInt();
}

// For example, id "login" with limit 10 gives "login-10", the key of mAchievements, mLogos and
// mUnlockQueue.
QString achievementKey(const QString &id, int limit)
{
    return id + QLatin1Char('-') + QString::number(limit);
}

QString withLocale(const QString &url)
{
    const UrlParams *params = UrlParams::instance();
    // Without a UrlParams instance the address goes out unchanged.
    return params ? params->addParams(url, UrlParams::LocaleOption) : url;
}

QMap<QString, Achievement> loadAchievements(const std::shared_ptr<Fetcher> &fetcher,
                                            const QString &feedUrl)
{
    std::string body;
    // Any fetch failure, TooLarge included, gives an empty map, which onFeedLoaded takes like a
    // feed offering no achievements.
    if (!fetchBounded(fetcher.get(), feedUrl.toStdString(), feedSizeLimit, body))
        return {};
    return parseAchievements(QByteArray::fromStdString(body));
}

struct RawLogo
{
    QString key;
    QString url;
    QImage image; // null when nothing usable was downloaded
};

// The logo's bytes, none when nothing usable was downloaded.
std::string downloadLogo(const std::shared_ptr<Fetcher> &fetcher, const QString &logoUrl)
{
    std::string bytes;
    // A failed fetch may leave bytes behind; clearing them makes decodePicture return a null image
    // at once.
    if (!fetchBounded(fetcher.get(), logoUrl.toStdString(), pictureSizeLimit, bytes))
        bytes.clear();
    return bytes;
}

// The screen's device pixels to a logical pixel. GUI thread.
qreal logoPixelRatio()
{
    const auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    return gui ? gui->devicePixelRatio() : 1.0;
}

// The box a logo is read into: as high as it is shown in device pixels, as wide as any
// picture may be.
QSize logoBox(qreal ratio)
{
    // For example, ratio 2 gives a box 4096 wide and 150 high; qMax keeps the height at least 1.
    return QSize(pictureSideLimit, qMax(1, int(Gamification::logoHeight * ratio)));
}

QPixmap scaledLogo(QImage image, qreal ratio)
{
    if (image.isNull())
        return {};
    // A logo shorter than the device-pixel height is not stretched: a 100 px logo at ratio 2 is
    // scaled to 75 px at ratio 1 instead of 150 px at ratio 2.
    if (ratio > 1.0 && image.height() < Gamification::logoHeight * ratio)
        ratio = 1.0;
    image.setDevicePixelRatio(ratio);
    return QPixmap::fromImage(image.scaledToHeight(int(Gamification::logoHeight * ratio),
                                                   Qt::SmoothTransformation));
}

} // namespace

QMap<QString, Achievement> parseAchievements(const QByteArray &body)
{
    QMap<QString, Achievement> achievements;
    QDomDocument document;
    if (Base::loadBoundedXml(document, body, Base::XmlEncoding::Utf8) != Base::XmlLoad::Loaded)
        return achievements;
    // Read from the last child to the first: of two entries with one key the first stays.
    const QDomElement root = document.documentElement();
    for (QDomElement child = root.lastChildElement(); !child.isNull();
         child = child.previousSiblingElement()) {
        Achievement achievement;
        achievement.id = child.attribute(QStringLiteral("id"));
        achievement.title = child.attribute(QStringLiteral("title"));
        achievement.logo = webAddressOrEmpty(child.attribute(QStringLiteral("logo")));
        achievement.url = webAddressOrEmpty(child.attribute(QStringLiteral("url")));
        // A missing or non-numeric limit reads as 0.
        achievement.limit = child.attribute(QStringLiteral("limit")).toInt();
        achievements.insert(achievementKey(achievement.id, achievement.limit), achievement);
    }
    return achievements;
}

QSharedPointer<Gamification> Gamification::create(std::shared_ptr<Fetcher> fetcher,
                                                  const QString &pageUrl, const QString &feedUrl)
{
    // No clock means the steady clock is used, and the queue is looked at every 5000 ms.
    return create(std::move(fetcher), pageUrl, feedUrl, Timing{nullptr, 5000});
}

QSharedPointer<Gamification> Gamification::create(std::shared_ptr<Fetcher> fetcher,
                                                  const QString &pageUrl, const QString &feedUrl,
                                                  Timing timing)
{
    QSharedPointer<Gamification> made =
        QSharedPointer<vantel::MakeSharedHelper<Gamification>>::create(std::move(fetcher), pageUrl,
                                                                       feedUrl, std::move(timing));
    QMutexLocker lock(&instanceMutex);
    // Each create replaces the previous service as the one instance() returns.
    lastCreated = made;
    return made;
}

QSharedPointer<Gamification> Gamification::create(const vantel::http::HttpApplicationContext &context,
                                                  const QString &pageUrl, const QString &feedUrl)
{
    return create(std::make_shared<HttpFetcher>(context), pageUrl, feedUrl);
}

Gamification *Gamification::instance()
{
    QMutexLocker lock(&instanceMutex);
    // Null when no service was made or its last strong reference is gone.
    return lastCreated.toStrongRef().data();
}

Gamification::Gamification(std::shared_ptr<Fetcher> fetcher, const QString &pageUrl,
                           const QString &feedUrl, Timing timing)
    : mFetcher(std::move(fetcher))
    , mPageUrl(pageUrl)
    , mClock(timing.clock ? std::move(timing.clock) : Base::Clock::steady())
    , mUnlockTimer(new QTimer(this))
{
    qRegisterMetaType<Feedback::LogoData>("LogoData");
    mUnlockTimer->setInterval(timing.tickMs);
    connect(mUnlockTimer, &QTimer::timeout, this, &Gamification::unlockTimeout);

    // The job holds its own reference to the fetcher. A throwing job delivers an empty map, so
    // even a failed load ends the wait for the feed.
    runFeedJob(
        this, [fetcher = mFetcher, feedUrl] { return loadAchievements(fetcher, feedUrl); },
        QMap<QString, Achievement>(),
        [this](const QMap<QString, Achievement> &achievements) { onFeedLoaded(achievements); });
}

Gamification::~Gamification() = default;

void Gamification::reset(const QString &achievementId, int value)
{
    // May lower the counter. A later increment from the lower value can cross the same limit again
    // and announce it once more.
    QSettings().setValue(counterKey(achievementId), value);
}

void Gamification::set(const QString &achievementId, int value)
{
    const int old = readCounter(achievementId);
    // An equal or lower value changes nothing and crosses nothing.
    if (old >= value)
        return;
    QSettings().setValue(counterKey(achievementId), value);
    moveCounter(achievementId, old, value);
}

void Gamification::increment(const QString &achievementId)
{
    const int old = readCounter(achievementId);
    // At the largest int the counter stays put, so old + 1 cannot overflow.
    if (old == std::numeric_limits<int>::max())
        return;
    QSettings().setValue(counterKey(achievementId), old + 1);
    moveCounter(achievementId, old, old + 1);
}

void Gamification::moveCounter(const QString &achievementId, int from, int to)
{
    // Until the feed is known, a crossed limit cannot be told; the move is kept for then.
    const Move move{achievementId, from, to};
    if (mFeedLoaded)
        announceCrossed(move);
    else
        mMovesWhileLoading << move;
}

void Gamification::announceCrossed(const Move &move)
{
    QList<int> limits;
    for (const Achievement &achievement : qAsConst(mAchievements))
        if (achievement.id == move.id && achievement.limit > move.from && achievement.limit <= move.to)
            limits << achievement.limit;
    // QMap orders keys as strings, so "login-10" comes before "login-5"; sorting the numbers
    // restores the order of reaching them.
    std::sort(limits.begin(), limits.end());
    for (const int limit : qAsConst(limits))
        fetchLogo(achievementKey(move.id, limit));
}

void Gamification::onFeedLoaded(const QMap<QString, Achievement> &achievements)
{
    mAchievements = achievements;
    mFeedLoaded = true;
    // The list is emptied before announcing, and mFeedLoaded is already true, so no new move is
    // kept back.
    const QList<Move> moves = std::exchange(mMovesWhileLoading, {});
    for (const Move &move : moves)
        announceCrossed(move);
    emit feedLoaded();
}

void Gamification::fetchLogo(const QString &key)
{
    const auto achievement = mAchievements.constFind(key);
    // A key the feed does not offer is dropped without being queued.
    if (achievement == mAchievements.constEnd())
        return;
    // Queued at once, so announcements keep the order in which limits were reached; the
    // head of the queue waits for its logo.
    mUnlockQueue << key;
    if (!mUnlockTimer->isActive())
        mUnlockTimer->start();
    // A key queued again, such as after a reset, shares the logo job and the stored logo.
    if (mLogos.contains(key) || mLogosLoading.contains(key))
        return;
    mLogosLoading.insert(key);
    const QString logoUrl = achievement->logo;
    const qreal ratio = logoPixelRatio();
    // Read at the size it is shown: a large logo is never held whole.
    const QSize box = logoBox(ratio);
    runPictureJob(
        this, [fetcher = mFetcher, logoUrl] { return downloadLogo(fetcher, logoUrl); },
        [key, logoUrl, box](const std::string &bytes) {
            return RawLogo{key, logoUrl, decodePicture(bytes, box)};
        },
        RawLogo{key, logoUrl, {}},
        [this, ratio](const RawLogo &logo) {
            mLogosLoading.remove(logo.key);
            // The logo is stored even when null, so a failed download never holds the queue's head
            // forever.
            mLogos.insert(logo.key, LogoData{scaledLogo(logo.image, ratio), logo.url});
        });
}

void Gamification::unlockTimeout()
{
    if (mUnlockQueue.isEmpty()) {
        mUnlockTimer->stop();
        return;
    }
    const qint64 now = mClock->now();
    // The first announcement waits for nothing. After that, one comes only once at least 61 whole
    // seconds have passed since the last, checked on each tick.
    if (mLastUnlockMs && (now - *mLastUnlockMs) / 1000 < unlockSpacingSeconds)
        return;
    const QString key = mUnlockQueue.first();
    // The head waits for its logo. Later keys wait behind it even when their logos are ready,
    // which keeps the order.
    if (!mLogos.contains(key))
        return;
    mUnlockQueue.removeFirst();
    const Achievement achievement = mAchievements.value(key);
    // An achievement's own address gets the locale item; without one, the achievements page is
    // used.
    const QString page = achievement.url.isEmpty() ? achievementsUrl() : withLocale(achievement.url);
    emit unlocked(achievement.id, achievement.title, mLogos.value(key), page);
    mLastUnlockMs = now;
}

QString Gamification::achievementsUrl() const
{
    QStringList reached;
    for (const Achievement &achievement : mAchievements)
        if (readCounter(achievement.id) >= achievement.limit)
            reached << achievement.id;
    const QString listed = reached.join(QLatin1Char('&'));
    QString url = mPageUrl;
    if (!listed.isEmpty())
        url += (mPageUrl.contains(QLatin1Char('?')) ? QStringLiteral("&") : QStringLiteral("?")) +
               QStringLiteral("achievements=") + QString::fromLatin1(listed.toLatin1().toBase64());
    return withLocale(url);
}

} // namespace Feedback
